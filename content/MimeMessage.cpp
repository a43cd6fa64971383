#include "content/MimeMessage.h"

#include <fcntl.h>
#include <gmime/gmime.h>

#include <strings.h>
#include <algorithm>
#include <mutex>

#include "base/CodePage.h"
#include "base/MediaTypeSyntax.h"

namespace tarnwick {
namespace {

GMimeParserOptions* parserOptions = nullptr;

GMimeObject* AsObject(void* object) {
    return static_cast<GMimeObject*>(object);
}

// The raw value as the parser holds it, without its leading blanks and final line break.
std::string FieldValueOf(GMimeHeader* header) {
    const char* raw = g_mime_header_get_raw_value(header);
    std::string_view value = raw != nullptr ? raw : "";
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    if (value.ends_with("\r\n")) {
        value.remove_suffix(2);
    } else if (value.ends_with('\n')) {
        value.remove_suffix(1);
    }
    return std::string(value);
}

struct OrderedHeader {
    gint64 offset;
    GMimeHeader* header;
};

void CollectHeaders(GMimeObject* object, std::vector<OrderedHeader>& out) {
    if (object == nullptr) {
        return;
    }
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    const int count = list != nullptr ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
        out.push_back({g_mime_header_get_offset(header), header});
    }
}

std::vector<MimeHeaderField> ToFields(std::vector<OrderedHeader> headers) {
    std::stable_sort(
        headers.begin(), headers.end(),
        [](const OrderedHeader& a, const OrderedHeader& b) { return a.offset < b.offset; });
    std::vector<MimeHeaderField> fields;
    fields.reserve(headers.size());
    for (const OrderedHeader& entry : headers) {
        const char* name = g_mime_header_get_name(entry.header);
        fields.push_back({name != nullptr ? name : "", FieldValueOf(entry.header)});
    }
    return fields;
}

std::optional<std::string> FindField(const std::vector<MimeHeaderField>& fields,
                                     std::string_view name) {
    for (const MimeHeaderField& field : fields) {
        if (field.name.size() == name.size() &&
            strncasecmp(field.name.data(), name.data(), name.size()) == 0) {
            return field.value;
        }
    }
    return std::nullopt;
}

// The value of the last field of that name (the one the parser's view is built from).
std::optional<std::string> LastField(const std::vector<MimeHeaderField>& fields,
                                     std::string_view name) {
    std::optional<std::string> value;
    for (const MimeHeaderField& field : fields) {
        if (field.name.size() == name.size() &&
            strncasecmp(field.name.data(), name.data(), name.size()) == 0) {
            value = field.value;
        }
    }
    return value;
}

std::string StreamBytes(GMimeStreamMem* stream) {
    GByteArray* array = g_mime_stream_mem_get_byte_array(stream);
    return array != nullptr && array->len > 0
               ? std::string(reinterpret_cast<const char*>(array->data), array->len)
               : std::string();
}

std::string Parameter(const char* value) {
    return value != nullptr ? value : "";
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

void EnsureMimeLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        parserOptions = g_mime_parser_options_new();
        // Undeclared 8-bit parameter values: UTF-8 when they are well-formed UTF-8, else the
        // code page setting, the same rule DecodeText applies to other bytes.
        const std::string codePage = AnsiCodePage();
        const char* charsets[] = {"UTF-8", codePage.c_str(), nullptr};
        g_mime_parser_options_set_fallback_charsets(parserOptions, charsets);
        g_mime_parser_options_set_rfc2047_compliance_mode(parserOptions,
                                                          GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(parserOptions,
                                                            GMIME_RFC_COMPLIANCE_LOOSE);
    });
}

struct MimeMessage::Impl {
    GMimeMessage* message = nullptr;
    GByteArray* borrowed = nullptr;  // the array a borrowing stream reads, not its bytes
    std::string owned;
    ~Impl() {
        if (message != nullptr) {
            g_object_unref(message);  // its parts let go of the stream that reads `borrowed`
        }
        if (borrowed != nullptr) {
            g_byte_array_free(borrowed, FALSE);
        }
    }
    void ParseInPlace(std::string_view bytes);
};

namespace {

// One parser per thread, made once and pointed at each message's stream in turn: the parser
// is a large object (its scan buffers), and the list fill parses on several threads at once.
class ThreadParser {
  public:
    ThreadParser()
        : empty_(g_mime_stream_mem_new()), parser_(g_mime_parser_new_with_stream(empty_)) {}
    ~ThreadParser() {
        g_object_unref(parser_);
        g_object_unref(empty_);
    }
    ThreadParser(const ThreadParser&) = delete;
    ThreadParser& operator=(const ThreadParser&) = delete;

    GMimeMessage* Parse(GMimeStream* stream) {
        g_mime_parser_init_with_stream(parser_, stream);
        g_mime_parser_set_format(parser_, GMIME_FORMAT_MESSAGE);
        GMimeMessage* message = g_mime_parser_construct_message(parser_, parserOptions);
        // Let go of the stream (an open file for LoadFile); the message keeps what it needs.
        g_mime_parser_init_with_stream(parser_, empty_);
        return message;
    }

  private:
    GMimeStream* empty_;
    GMimeParser* parser_;
};

GMimeMessage* ParseStream(GMimeStream* stream) {
    thread_local ThreadParser parser;
    return parser.Parse(stream);
}

}  // namespace

namespace {

// A message cut from an mbox starts with the line break in front of its "From " line (LF
// alone in a CR LF file); the parser would take it for the empty line that ends an empty
// header and read the whole message as body.
std::string_view WithoutLeadingBreak(std::string_view bytes) {
    if (bytes.starts_with("\r\n")) {
        bytes.remove_prefix(2);
    } else if (bytes.starts_with('\n')) {
        bytes.remove_prefix(1);
    }
    return bytes;
}

}  // namespace

// Parses through an array over `bytes`, which the stream reads but does not own: neither the
// stream nor the array frees them, and only the array's own record is freed with the message.
// The parser only reads its stream, so the bytes are never written.
void MimeMessage::Impl::ParseInPlace(std::string_view bytes) {
    auto* data = reinterpret_cast<guint8*>(const_cast<char*>(bytes.data()));
    borrowed = g_byte_array_new_take(data, bytes.size());
    GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(borrowed);
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    message = ParseStream(stream);
    g_object_unref(stream);
}

MimeMessage MimeMessage::Load(std::string_view bytes) {
    EnsureMimeLibrary();
    bytes = WithoutLeadingBreak(bytes);
    MimeMessage result;
    result.impl_ = std::make_unique<Impl>();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    result.impl_->message = ParseStream(stream);
    g_object_unref(stream);
    return result;
}

MimeMessage MimeMessage::LoadInPlace(std::string_view bytes) {
    EnsureMimeLibrary();
    MimeMessage result;
    result.impl_ = std::make_unique<Impl>();
    result.impl_->ParseInPlace(WithoutLeadingBreak(bytes));
    return result;
}

MimeMessage MimeMessage::LoadOwned(std::string bytes) {
    EnsureMimeLibrary();
    MimeMessage result;
    result.impl_ = std::make_unique<Impl>();
    // The record does not move while the message lives, so neither do the bytes it keeps.
    result.impl_->owned = std::move(bytes);
    result.impl_->ParseInPlace(WithoutLeadingBreak(result.impl_->owned));
    return result;
}

MimeMessage MimeMessage::LoadFromFile(int descriptor, std::uint64_t begin, std::uint64_t end) {
    EnsureMimeLibrary();
    MimeMessage result;
    result.impl_ = std::make_unique<Impl>();
    // A seekable stream: the parser keeps the parts as ranges of the file instead of copies.
    GMimeStream* stream = g_mime_stream_fs_new_with_bounds(descriptor, static_cast<gint64>(begin),
                                                           static_cast<gint64>(end));
    result.impl_->message = ParseStream(stream);
    g_object_unref(stream);
    return result;
}

MimeMessage MimeMessage::LoadFile(const std::filesystem::path& file) {
    EnsureMimeLibrary();
    MimeMessage result;
    result.impl_ = std::make_unique<Impl>();
    GError* error = nullptr;
    GMimeStream* stream = g_mime_stream_fs_open(file.c_str(), O_RDONLY, 0, &error);
    if (stream == nullptr) {
        g_clear_error(&error);
        return result;
    }
    result.impl_->message = ParseStream(stream);
    g_object_unref(stream);
    return result;
}

MimeMessage::MimeMessage(MimeMessage&&) noexcept = default;
MimeMessage& MimeMessage::operator=(MimeMessage&&) noexcept = default;
MimeMessage::~MimeMessage() = default;

std::vector<MimeHeaderField> MimeMessage::Fields() const {
    std::vector<OrderedHeader> headers;
    if (impl_->message != nullptr) {
        CollectHeaders(GMIME_OBJECT(impl_->message), headers);
        CollectHeaders(g_mime_message_get_mime_part(impl_->message), headers);
    }
    return ToFields(std::move(headers));
}

std::optional<std::string> MimeMessage::FieldValue(std::string_view name) const {
    return FindField(Fields(), name);
}

std::vector<MimePart> MimeMessage::LeafParts() const {
    std::vector<MimePart> leaves;
    if (impl_->message == nullptr) {
        return leaves;
    }
    // Depth first without recursion: a stack of (multipart, next child index).
    std::vector<std::pair<GMimeMultipart*, int>> stack;
    GMimeObject* top = g_mime_message_get_mime_part(impl_->message);
    if (top == nullptr) {
        return leaves;
    }
    if (!GMIME_IS_MULTIPART(top)) {
        leaves.push_back(MimePart(top));
        return leaves;
    }
    stack.emplace_back(GMIME_MULTIPART(top), 0);
    while (!stack.empty()) {
        auto& [multipart, next] = stack.back();
        if (next >= g_mime_multipart_get_count(multipart)) {
            stack.pop_back();
            continue;
        }
        GMimeObject* child = g_mime_multipart_get_part(multipart, next++);
        if (GMIME_IS_MULTIPART(child)) {
            stack.emplace_back(GMIME_MULTIPART(child), 0);
        } else if (child != nullptr) {
            leaves.push_back(MimePart(child));
        }
    }
    return leaves;
}

std::optional<MimePart> MimeMessage::Body() const {
    GMimeObject* top =
        impl_->message != nullptr ? g_mime_message_get_mime_part(impl_->message) : nullptr;
    return top != nullptr ? std::optional<MimePart>(MimePart(top)) : std::nullopt;
}

bool MimePart::IsMultipart() const {
    return GMIME_IS_MULTIPART(AsObject(object_));
}

std::vector<MimePart> MimePart::Children() const {
    std::vector<MimePart> children;
    if (!IsMultipart()) {
        return children;
    }
    GMimeMultipart* multipart = GMIME_MULTIPART(AsObject(object_));
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        if (GMimeObject* child = g_mime_multipart_get_part(multipart, i)) {
            children.push_back(MimePart(child));
        }
    }
    return children;
}

std::vector<MimeHeaderField> MimePart::Fields() const {
    std::vector<OrderedHeader> headers;
    CollectHeaders(AsObject(object_), headers);
    return ToFields(std::move(headers));
}

std::optional<std::string> MimePart::FieldValue(std::string_view name) const {
    return FindField(Fields(), name);
}

std::string MimePart::ContentType() const {
    GMimeContentType* type = g_mime_object_get_content_type(AsObject(object_));
    // RFC 2045 section 5.2: a value that is not type/subtype is text/plain (the parser would
    // have made it application/octet-stream and hidden the text).
    const std::optional<std::string> declared = LastField(Fields(), "Content-Type");
    if (type == nullptr || (declared && !IsWellFormedMediaType(*declared))) {
        return "text/plain";
    }
    char* text = g_mime_content_type_get_mime_type(type);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

enum MediaType MimePart::MediaType() const {
    static constexpr std::string_view kPrefixes[] = {"text",        "image",     "audio",  "video",
                                                     "application", "multipart", "message"};
    const std::string type = ContentType();
    for (std::size_t i = 0; i < std::size(kPrefixes); ++i) {
        if (StartsWithIgnoringCase(type, kPrefixes[i])) {
            return static_cast<enum MediaType>(i);
        }
    }
    return MediaType::Other;
}

std::string MimePart::Content() const {
    GMimeObject* object = AsObject(object_);
    if (!GMIME_IS_PART(object)) {
        return {};
    }
    GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(object));
    if (wrapper == nullptr) {
        return {};
    }
    GMimeStream* sink = g_mime_stream_mem_new();
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 ||
        encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
        g_mime_data_wrapper_write_to_stream(wrapper, sink);
    } else if (GMimeStream* source = g_mime_data_wrapper_get_stream(wrapper)) {
        g_mime_stream_reset(source);
        g_mime_stream_write_to_stream(source, sink);
    }
    std::string bytes = StreamBytes(GMIME_STREAM_MEM(sink));
    g_object_unref(sink);
    return bytes;
}

std::string MimePart::Charset() const {
    return Parameter(g_mime_object_get_content_type_parameter(AsObject(object_), "charset"));
}

std::string MimePart::Name() const {
    return Parameter(g_mime_object_get_content_type_parameter(AsObject(object_), "name"));
}

std::string MimePart::FileName() const {
    return Parameter(
        g_mime_object_get_content_disposition_parameter(AsObject(object_), "filename"));
}

bool MimePart::IsAttachment() const {
    return !Name().empty() || !FileName().empty();
}

}  // namespace tarnwick
