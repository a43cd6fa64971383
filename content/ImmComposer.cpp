#include "content/ImmComposer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include "base/CodePage.h"
#include "base/IgnoringCase.h"
#include "content/ImmAttachments.h"
#include "content/MessageDecoding.h"
#include "content/MessageFixups.h"
#include "content/MimeMessage.h"
#include "content/PreviewDocument.h"

namespace tarnwick {
namespace {

// "__=_Part_Boundary_%03d_%06d.%06d": a process-wide counter running 1 to 9, then two
// pseudo-random numbers from a generator seeded with the time.
std::string GenerateBoundary() {
    static std::atomic<unsigned> counter{0};
    static std::mutex generatorMutex;
    static std::mt19937 generator(
        static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    const unsigned step = counter.fetch_add(1) % 9 + 1;
    unsigned first = 0;
    unsigned second = 0;
    {
        std::lock_guard lock(generatorMutex);
        first = generator() % 1000000;
        second = generator() % 1000000;
    }
    char boundary[64];
    std::snprintf(boundary, sizeof boundary, "__=_Part_Boundary_%03u_%06u.%06u", step, first,
                  second);
    return boundary;
}

// Quoted-printable (RFC 2045 section 6.7): CR LF pairs stay hard line breaks, every other
// line is cut with soft breaks so that no line exceeds 76 characters.
std::string EncodeQuotedPrintable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t column = 0;
    auto emit = [&](std::string_view piece) {
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        const bool lineEnds =
            i + 1 == bytes.size() ||
            (bytes[i + 1] == '\r' && i + 2 < bytes.size() && bytes[i + 2] == '\n');
        const bool literal =
            (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnds);
        if (literal) {
            const char one[1] = {static_cast<char>(c)};
            emit(std::string_view(one, 1));
        } else {
            const char escaped[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            emit(std::string_view(escaped, 3));
        }
    }
    return out;
}

// Characters the code page lacks become numeric character references: the HTML keeps them.
std::string HtmlReference(char32_t c) {
    return "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
}

std::string WithoutFinalLineBreak(std::string text) {
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    }
    return text;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Up to `size` bytes of an open file (fewer when it shrank meanwhile or a read fails).
void ReadWholeDescriptor(int descriptor, std::uint64_t size, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
}

// The attachment part for one reference: its two header fields, then name and content when
// the file can be read. The file is opened inside the Attachments folder without following
// links, so a reference never embeds a file from outside it.
std::string AttachmentPart(const MailboxFile& mailbox, const std::string& reference) {
    std::string headerLines = "Content-Transfer-Encoding: base64\r\n";
    const std::string plainType = "Content-Type: application/octet-stream";
    const int descriptor = OpenImmAttachment(mailbox, reference);
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return headerLines + plainType + "\r\n\r\n";
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::string name =
        "=?utf-8?B?" + EncodeBase64(ImmAttachmentDisplayName(reference), 0) + "?=";
    const std::string namedType = plainType + "; name=\"" + name + "\"\r\n\r\n";
    if (size == 0 || size >= ImmAttachmentSizeLimit) {
        ::close(descriptor);
        return headerLines + namedType;
    }
    std::string content;
    ReadWholeDescriptor(descriptor, size, content);
    ::close(descriptor);
    if (content.empty()) {
        return headerLines + plainType + "\r\n\r\n";
    }
    return headerLines + namedType + WithoutFinalLineBreak(EncodeBase64(content, 76));
}

}  // namespace

int ComposeImmMessage(const MailboxFile& mailbox, const std::filesystem::path& messageFile) {
    std::string source;
    if (!ReadWholeFile(messageFile, source)) {
        return 0;
    }
    try {
        source = NormalizeLineEndings(std::move(source));
        const MimeMessage parsed = MimeMessage::LoadInPlace(source);

        // The header fields keep their raw form: encoded words stay encoded, so a name in any
        // charset survives the copy unchanged.
        std::string out;
        static constexpr std::string_view kCopied[] = {"To", "From", "CC", "BCC", "Subject"};
        const std::vector<MimeHeaderField> fields = parsed.Fields();
        for (const std::string_view name : kCopied) {
            for (const MimeHeaderField& field : fields) {
                if (EqualsIgnoringCase(field.name, name)) {
                    out.append(name).append(": ").append(field.value).append("\r\n");
                    break;
                }
            }
        }
        const std::string boundary = GenerateBoundary();
        out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";

        const DecodedMessage decoded = DecodeParsedMessage(parsed);
        out += "\r\n--" + boundary + "\r\n";
        if (!decoded.htmlText.empty()) {
            out += "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
            out += EncodeQuotedPrintable(Utf8ToAnsi(decoded.htmlText, HtmlReference));
        } else if (!decoded.plainText.empty()) {
            // The part declares UTF-8, and its bytes are UTF-8.
            out +=
                "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
                "Content-Transfer-Encoding: 8bit\r\n\r\n";
            out += decoded.plainText;
        } else {
            out += "\r\n";
        }

        for (const std::string& reference : mailbox.ImmAttachmentRefs) {
            out += "\r\n--" + boundary + "\r\n";
            out += AttachmentPart(mailbox, reference);
        }
        out += "\r\n--" + boundary + "--\r\n";

        // Written beside the file and renamed over it: the message is replaced whole or not
        // at all.
        std::filesystem::path temporary = messageFile;
        temporary += ".compose-tmp";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(out.data(), static_cast<std::streamsize>(out.size()));
            file.close();
            if (!file) {
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
                return 1;
            }
        }
        std::error_code error;
        std::filesystem::rename(temporary, messageFile, error);
        if (error) {
            std::filesystem::remove(temporary, error);
        }
    } catch (const std::exception&) {
        // Out of memory or a file-system error part way: the work ends, as documented.
    }
    return 1;
}

}  // namespace tarnwick
