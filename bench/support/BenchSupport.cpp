/*
 * Builds the benchmarks' input mailboxes and takes their time and memory readings. The three
 * generators follow one path: a size check on an existing file, then a fixed-seed random source
 * feeding MakeMessage, whose LF text each generator frames in its own way until the byte target is
 * reached. TimeCommand and MedianSeconds both measure through TimeSeconds. Nothing is kept between
 * calls but the files in the data folder, so a change to the message shapes takes effect only once
 * those files are removed.
 */
#include "bench/support/BenchSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick::bench {
namespace {

// Two of the five names hold bytes above 0x7F and go into From and To without encoding, so a
// parser also meets raw 8-bit header text.
const char* const kNames[] = {"Alice Example", "Bob Mustermann", "Carol M\xC3\xBCller",
                              "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD Petrov", "Dana O'Neil"};
const char* const kWords[] = {"budget",  "meeting", "report", "invoice", "holiday", "project",
                              "minutes", "draft",   "review", "lunch",   "release", "travel"};

// Takes three bytes at a time and writes four characters. Missing bytes at the end count as 0 and
// their characters become '=': the single byte "M" (77) gives table[19], table[16] and two pads,
// "TQ==". The result ends with a line break even for empty input.
std::string Base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Through unsigned char, as a plain char may be negative and would turn into a huge table
        // index.
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned c = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out += table[a >> 2];
        out += table[((a & 3) << 4) | (b >> 4)];
        out += i + 1 < bytes.size() ? table[((b & 15) << 2) | (c >> 6)] : '=';
        out += i + 2 < bytes.size() ? table[c & 63] : '=';
        // A line is full after 19 groups, 19 * 4 = 76 characters, which hold 57 input bytes.
        if ((column += 4) >= 76) {
            out += "\n";
            column = 0;
        }
    }
    return out + "\n";
}

// One message of a mixed shape, LF line ends, without the mbox separator line.
std::string MakeMessage(std::mt19937& random, std::size_t index) {
    // The list must come in by reference as an array: on a pointer, sizeof would no longer give
    // the number of entries.
    auto pick = [&](auto& list) { return list[random() % (sizeof list / sizeof list[0])]; };
    std::string subject =
        std::string(pick(kWords)) + " " + pick(kWords) + " #" + std::to_string(index);
    std::string text;
    // 12 to 51 lines of ten words each.
    const std::size_t lines = 12 + random() % 40;
    for (std::size_t k = 0; k < lines; ++k) {
        for (int w = 0; w < 10; ++w) {
            text += pick(kWords);
            text += ' ';
        }
        text += "\n";
    }
    std::string m;
    m += "From: \"" + std::string(pick(kNames)) + "\" <sender" + std::to_string(index % 97) +
         "@example.org>\n";
    m += "To: team@example.org, \"" + std::string(pick(kNames)) + "\" <rcpt@example.com>\n";
    // Every third subject goes out as an encoded word. Base64 ends its result with a line break,
    // which is cut off here because it would split the header before "?=". The subjects are far
    // shorter than 57 bytes, so there is no break inside.
    m += index % 3 == 0 ? "Subject: =?UTF-8?B?" +
                              Base64(subject).substr(0, Base64(subject).size() - 1) + "?=\n"
                        : "Subject: " + subject + "\n";
    // The day stays within 1 to 28, and the minute within 10 to 59, so it has two digits without
    // padding.
    m += "Date: Mon, " + std::to_string(1 + index % 28) +
         " Mar 2024 09:" + std::to_string(10 + index % 50) + ":00 +0100\n";
    m += "Message-ID: <" + std::to_string(index) + "@bench.example.org>\n";
    m += "MIME-Version: 1.0\n";
    // The index, not the random source, picks the shape: of each four messages one is plain, one
    // is multipart/alternative and two carry an attachment.
    switch (index % 4) {
        case 0:
            m += "Content-Type: text/plain; charset=UTF-8\n\n" + text;
            break;
        case 1:
            m += "Content-Type: multipart/alternative; boundary=\"alt" + std::to_string(index) +
                 "\"\n\n";
            // The text ends with a line break, so the next boundary starts on a line of its own,
            // as MIME requires.
            m += "--alt" + std::to_string(index) + "\nContent-Type: text/plain; charset=UTF-8\n\n" +
                 text;
            m += "--alt" + std::to_string(index) +
                 "\nContent-Type: text/html; charset=UTF-8\n\n<html><body><p>" + text +
                 "</p></body></html>\n";
            m += "--alt" + std::to_string(index) + "--\n";
            break;
        default: {
            // 1,500 to 11,499 random bytes, each the low eight bits of one draw. In base64 that is
            // about 15 KB at most, which keeps a whole message far below the margin that UpToDate
            // allows.
            std::string attachment(1500 + random() % 10000, '\0');
            for (char& c : attachment) {
                c = static_cast<char>(random());
            }
            const std::string b = "mix" + std::to_string(index);
            m += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\n\n";
            m += "--" + b + "\nContent-Type: text/plain; charset=UTF-8\n\n" + text;
            m += "--" + b + "\nContent-Type: application/octet-stream; name=\"file" +
                 std::to_string(index) + ".bin\"\n";
            m += "Content-Disposition: attachment; filename=\"file" + std::to_string(index) +
                 ".bin\"\n";
            m += "Content-Transfer-Encoding: base64\n\n" + Base64(attachment);
            m += "--" + b + "--\n";
        }
    }
    return m;
}

// Puts a CR before every LF without looking at what precedes it, so the input must have bare LF
// line ends: a CR LF would come out as CR CR LF. The reserve guesses one break per 40 characters;
// with more breaks the string just grows.
std::string ToCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 40);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// The generators stop after the message that reaches the target, so a finished file is slightly
// larger than it, never smaller. A file cut short by an interrupted run is below the target and is
// made again, as is one that is missing, where file_size reports an error.
bool UpToDate(const std::filesystem::path& file, std::uint64_t targetBytes) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(file, ignored);
    return !ignored && size >= targetBytes && size < targetBytes + 1'000'000;
}

}  // namespace

std::filesystem::path BenchDataFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* folder = std::getenv("TARNWICK_BENCH_DATA"); folder != nullptr && *folder) {
        return folder;
    }
    // Relative to the directory the benchmark is started from, not to where its binary lies.
    return std::filesystem::current_path() / "build" / "bench-data";
}

std::filesystem::path GeneratedMbox(std::uint64_t targetBytes) {
    // The target size is part of the name, so inputs of different sizes lie side by side.
    const auto file = BenchDataFolder() / ("generated-" + std::to_string(targetBytes) + ".mbox");
    if (UpToDate(file, targetBytes)) {
        return file;
    }
    std::filesystem::create_directories(file.parent_path());
    std::cerr << "generating " << file << " ...\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // mt19937 yields the same sequence for the same seed on every standard library. A new seed
    // gives new content under the same file name, and UpToDate would still accept the old file.
    std::mt19937 random(20240304);
    std::uint64_t written = 0;
    for (std::size_t index = 0; written < targetBytes; ++index) {
        // The line break added at the end leaves an empty line before the next "From " separator.
        std::string message = "From sender@example.org Mon Mar  4 09:12:00 2024\n" +
                              MakeMessage(random, index) + "\n";
        // Messages 9, 19, 29 and so on are converted whole, separator line included, so one file
        // mixes both kinds of line end.
        if (index % 10 == 9) {
            message = ToCrLf(message);
        }
        out.write(message.data(), static_cast<std::streamsize>(message.size()));
        // Counted after the conversion, so that the total matches the size on disk that UpToDate
        // compares.
        written += message.size();
    }
    return file;
}

std::filesystem::path GeneratedImm(std::uint64_t targetBytes) {
    const auto folder = BenchDataFolder() / ("imm-" + std::to_string(targetBytes));
    const auto file = folder / "generated.imm";
    if (UpToDate(file, targetBytes)) {
        return file;
    }
    std::filesystem::create_directories(folder / "Attachments");
    std::cerr << "generating " << file << " ...\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::mt19937 random(20240305);
    std::uint64_t written = 0;
    for (std::size_t index = 0; written < targetBytes; ++index) {
        std::string message = ToCrLf(MakeMessage(random, index)) + "\r\n";
        // IMM keeps the MIME-Version line first, the other header lines after it.
        const std::size_t mime = message.find("MIME-Version: 1.0\r\n");
        // MakeMessage writes this line into each message, so the search finds it. It is 17
        // characters plus CR LF, hence the 19 skipped below: what stood before it now follows it,
        // and the rest stays in order.
        std::string reordered = "MIME-Version: 1.0\r\n";
        reordered += message.substr(0, mime);
        reordered += message.substr(mime + 19);
        message = std::move(reordered);
        // Messages 0, 5, 10 and so on refer to a small file a0.txt, a5.txt, a10.txt in
        // Attachments. The marker line comes last in the message, and only the mailbox bytes count
        // towards the target.
        if (index % 5 == 0) {
            std::string name = "a";
            name += std::to_string(index);
            name += ".txt";
            message += "[%ImFilePath%]" + name + "\r\n";
            std::ofstream(folder / "Attachments" / name) << "attachment " << index << "\n";
        }
        out.write(message.data(), static_cast<std::streamsize>(message.size()));
        written += message.size();
    }
    return file;
}

std::filesystem::path GeneratedLfOnlyImm(std::uint64_t targetBytes) {
    const auto folder = BenchDataFolder() / ("imm-lf-" + std::to_string(targetBytes));
    const auto file = folder / "generated.imm";
    if (UpToDate(file, targetBytes)) {
        return file;
    }
    std::filesystem::create_directories(folder);
    std::cerr << "generating " << file << " ...\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::mt19937 random(20240306);
    std::uint64_t written = 0;
    for (std::size_t index = 0; written < targetBytes; ++index) {
        // Neither reordered nor converted, unlike in GeneratedImm, so MIME-Version stays after the
        // Message-ID line.
        const std::string message = MakeMessage(random, index) + "\n";
        out.write(message.data(), static_cast<std::streamsize>(message.size()));
        written += message.size();
    }
    return file;
}

double TimeSeconds(const std::function<void()>& work) {
    // The steady clock does not jump when the system time is adjusted.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WarmFileCache(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // The last, partly filled read fails but still delivers bytes, so gcount keeps the loop going
    // once more. For 1.5 MiB: a full read, a failed read with 0.5 MiB, then one with 0 that ends
    // it. A file that did not open ends it at once.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

double TimeCommand(const std::string& command) {
    return TimeSeconds([&] {
        // The time includes starting the shell. A failing command is only reported on stderr, and
        // its time is still returned.
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            std::cerr << "reference command failed: " << command << "\n";
        }
    });
}

double PeakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB: 204,800 becomes 200 MiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void PrintComparison(const std::string& name, double seconds, const std::string& reference,
                     double referenceSeconds, double goalRatio) {
    // A reference time of 0 gives the ratio 0 instead of a division by zero.
    const double ratio = referenceSeconds > 0 ? seconds / referenceSeconds : 0;
    std::printf("%-28s %8.3f s   %-20s %8.3f s   ratio %5.2f (goal <= %.2f) %s\n", name.c_str(),
                seconds, reference.c_str(), referenceSeconds, ratio, goalRatio,
                ratio <= goalRatio ? "ok" : "MISSED");
}

// Takes its own copy, so sorting leaves the caller's order alone. An even count averages the
// middle two: 1, 2, 4, 9 gives (2 + 4) / 2 = 3. An empty list gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double MedianSeconds(int runs, const std::function<void()>& work,
                     const std::function<void()>& before) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // An empty std::function throws when called, and the default argument is one.
        if (before) {
            before();
        }
        times.push_back(TimeSeconds(work));
    }
    return Median(times);
}

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread. The call can fail where the kernel's CPU mask is larger than
    // cpu_set_t; the hardware count then stands in.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return std::thread::hardware_concurrency();
    }
    return static_cast<unsigned>(CPU_COUNT(&set));
}

void PrintCores() {
    std::printf("cores: %u usable of %u on the machine (hardware_concurrency)\n", UsableCores(),
                std::thread::hardware_concurrency());
    std::fflush(stdout);
}

double ChildPeakMiB(const std::vector<std::string>& argv, bool keepOutput) {
    // Brings out the text printed so far before the child writes to the same output, so a kept
    // output appears in the right order.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    // In the child, execv returns only on failure, and _exit then leaves without running the
    // parent's exit handlers or flushing its copied buffers. The code 127 makes the parent return
    // -1. execv does not search PATH, so argv must start with a usable path to the program.
    if (pid == 0) {
        if (!keepOutput) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would give the largest of
    // all children waited for so far. A child ended by a signal fails WIFEXITED and also gives -1.
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace tarnwick::bench
