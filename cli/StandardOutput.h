#pragma once
// Standard output of the command line: a buffer of our own under std::cout that remembers why
// a write failed (a full disk, a closed pipe), so that the run can say so and end with the
// right status instead of looking successful. After a failure nothing more is written.
// On a terminal the buffer is written out at every line end, so that a long listing shows
// each line when it is made; elsewhere it is written when full.

#include <streambuf>
#include <string>
#include <vector>

namespace tarnwick::cli {

class StandardOutputBuffer : public std::streambuf {
  public:
    // Line by line when `descriptor` is a terminal.
    explicit StandardOutputBuffer(int descriptor);
    StandardOutputBuffer(int descriptor, bool byLine);
    ~StandardOutputBuffer() override;
    StandardOutputBuffer(const StandardOutputBuffer&) = delete;
    StandardOutputBuffer& operator=(const StandardOutputBuffer&) = delete;

    // Writes what is buffered. False once any write has failed; Error() then says why.
    bool Flush();
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

  protected:
    int_type overflow(int_type next) override;
    std::streamsize xsputn(const char_type* text, std::streamsize count) override;
    int sync() override;

  private:
    int descriptor_;
    bool byLine_;
    std::vector<char> buffer_;
    std::string error_;
};

// Puts a StandardOutputBuffer under std::cout for the life of the object.
class StandardOutputGuard {
  public:
    StandardOutputGuard();
    ~StandardOutputGuard();
    StandardOutputGuard(const StandardOutputGuard&) = delete;
    StandardOutputGuard& operator=(const StandardOutputGuard&) = delete;

    StandardOutputBuffer& Buffer() { return buffer_; }

  private:
    StandardOutputBuffer buffer_;
    std::streambuf* previous_;
};

}  // namespace tarnwick::cli
