#pragma once
// The program's view of the MIME parser (GMime 3). Nothing outside content/ sees a GObject
// type: a MimeMessage owns the parsed tree, a MimePart is a handle into it that is valid as
// long as its message lives.
//
// What a caller can rely on (RFC 2045, 2046, 5322):
//   - header fields in header order; each value runs from after the colon and its leading
//     blanks to the end of the field, encoded words still encoded, a folded value keeping its
//     inner CR LF and the blanks after it;
//   - one line break before the header (the mbox split leaves it there) and an mbox "From "
//     separator line are skipped;
//   - multipart bodies split at their boundary, recursively, to the parser's depth limit; a
//     multipart without a boundary has no children;
//   - part content decoded for "base64" and "quoted-printable" only; any other transfer
//     encoding leaves the bytes as they are.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct MimeHeaderField {
    std::string name;
    std::string value;  // raw bytes, see above
};

// The classification of a part by its Content-Type, compared as a prefix ignoring case; a
// part without Content-Type is text.
enum class MediaType { Text, Image, Audio, Video, Application, Multipart, Message, Other };

class MimePart {
  public:
    std::vector<MimeHeaderField> Fields() const;
    enum MediaType MediaType() const;
    // "type/subtype" as the parser understood it (lower case is not enforced).
    std::string ContentType() const;
    // Decoded content bytes; empty for a multipart or an attached message.
    std::string Content() const;
    // Content-Type parameters, decoded to UTF-8 (RFC 2231 and encoded words honoured).
    std::string Charset() const;
    std::string Name() const;      // the "name" parameter
    std::string FileName() const;  // Content-Disposition "filename"
    bool IsAttachment() const;     // a name or a filename that is not empty
    std::optional<std::string> FieldValue(std::string_view name) const;
    // A multipart holds child parts instead of content (none when it had no boundary).
    bool IsMultipart() const;
    std::vector<MimePart> Children() const;

  private:
    friend class MimeMessage;
    explicit MimePart(void* object) : object_(object) {}
    void* object_;  // GMimeObject, owned by the message
};

class MimeMessage {
  public:
    // Parses bytes (lines ending in CR LF). Never fails: garbage gives a message with few or
    // no fields and parts.
    static MimeMessage Load(std::string_view bytes);
    // The same without a copy: the message reads `bytes` where they are, so they must stay
    // unchanged for as long as the message lives. A big message is then in memory once.
    static MimeMessage LoadInPlace(std::string_view bytes);
    // The same, with the message keeping `bytes` for as long as it lives.
    static MimeMessage LoadOwned(std::string bytes);
    // Parses bytes [begin, end) of an open file where they are, taking `descriptor` over (it
    // is closed with the message): a big message need not be in memory. The bytes must be
    // those Load would be given, without the line break in front.
    static MimeMessage LoadFromFile(int descriptor, std::uint64_t begin, std::uint64_t end);
    // Parses a file in place; an unreadable file gives an empty message.
    static MimeMessage LoadFile(const std::filesystem::path& file);

    MimeMessage(MimeMessage&&) noexcept;
    MimeMessage& operator=(MimeMessage&&) noexcept;
    ~MimeMessage();

    // The message's own header fields in order (the top part's Content-* fields included).
    std::vector<MimeHeaderField> Fields() const;
    // The value of the first field of that name (ignoring case), or none.
    std::optional<std::string> FieldValue(std::string_view name) const;
    // Leaf parts depth first in document order: multiparts are replaced by their children,
    // everything else (an attached message too) is a leaf. A message that is not multipart
    // is its own single leaf; an empty message has none.
    std::vector<MimePart> LeafParts() const;
    // The top part of the body, the root of the tree LeafParts flattens; none for an empty
    // message.
    std::optional<MimePart> Body() const;

  private:
    MimeMessage() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Prepares the parser once per process; safe to call from any thread, any number of times.
void EnsureMimeLibrary();

}  // namespace tarnwick
