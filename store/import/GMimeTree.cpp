/*
 * Answers questions about a parsed mail by wrapping GMime's objects in thin views and turning part
 * content into decoded strings. A caller starts from a mail view, goes to its body and walks down
 * through children and attached messages; each step builds a view when first asked and keeps it,
 * so later calls return the same pointer. The views take no reference on the GMime objects, so the
 * parsed message must outlive them. Content is not kept: every request reads and decodes the
 * stream again.
 */
#include "store/import/GMimeTree.h"

#include <string>

#include "store/import/GObjectPtr.h"

namespace tarnwick::store {

namespace {

// Bytes of a stream written by `write`.
template <typename Write>
std::string Collect(Write write) {
    // The stream owns the byte array it collects into, so the bytes are copied into a string
    // before the GPtr releases it on return.
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    write(stream.get());
    g_mime_stream_flush(stream.get());
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return array == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(array->data), array->len);
}

// The bytes of `raw` from its start, with `decoder` (when given) undoing the transfer
// encoding as they are read: the only full copy of a big attachment is the decoded one (the
// encoded form stays in the file).
std::string ReadDecoded(GMimeStream* raw, GMimeEncoding* decoder) {
    std::string out;
    // GMime gives -1 for a length it cannot tell; nothing is reserved then. The length is only a
    // hint, as the loop below reads until the stream ends.
    const gint64 length = g_mime_stream_length(raw);
    if (length > 0)
        out.reserve(decoder != nullptr ? g_mime_encoding_outlen(decoder, length) : length);
    char buffer[65536];
    ssize_t n = 0;
    while ((n = g_mime_stream_read(raw, buffer, sizeof buffer)) > 0) {
        const std::size_t read = static_cast<std::size_t>(n);
        if (decoder == nullptr) {
            out.append(buffer, read);
            continue;
        }
        const std::size_t held = out.size();
        // The string is grown to the decoder's upper bound, then cut to the count really written.
        // A base64 line of 76 characters plus CRLF is 78 bytes in but 57 out, so without the
        // second resize stray bytes would stay. The write pointer is taken after the first resize,
        // which may move the buffer.
        out.resize(held + g_mime_encoding_outlen(decoder, read));
        out.resize(held + g_mime_encoding_step(decoder, buffer, read, out.data() + held));
    }
    if (decoder != nullptr) {
        // One decoder runs over all chunks, because an encoded group may straddle two of them; the
        // flush, with no new input, lets it write what it still holds.
        const std::size_t held = out.size();
        out.resize(held + g_mime_encoding_outlen(decoder, 0));
        out.resize(held + g_mime_encoding_flush(decoder, buffer, 0, out.data() + held));
    }
    return out;
}

// The decoded content of a leaf part (transfer encoding undone). Base64 and quoted-printable
// are decoded with GMime's decoder state straight into the string; a filter stream would make
// two objects more for every part, and objects are what the import threads contend for.
std::string PartBytes(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr)
        return {};
    GMimeStream* raw = g_mime_data_wrapper_get_stream(content);
    if (raw == nullptr)
        return {};
    // The stream belongs to the part and may have been read before; starting anywhere but its
    // beginning would lose the front of the content.
    g_mime_stream_reset(raw);
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    std::string out;
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 ||
        encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
        GMimeEncoding decoder;
        g_mime_encoding_init_decode(&decoder, encoding);
        out = ReadDecoded(raw, &decoder);
    } else if (encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        // The uuencode filter also finds the "begin" line; it keeps its stream.
        GPtr<GMimeStream> filtered(g_mime_stream_filter_new(raw));
        GMimeFilter* decoder = g_mime_filter_basic_new(encoding, FALSE);
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), decoder);
        // The filter stream took its own reference in the add, so this drops only ours; without it
        // the filter would leak.
        g_object_unref(decoder);
        out = ReadDecoded(filtered.get(), nullptr);
    } else {
        out = ReadDecoded(raw, nullptr);
    }
    g_mime_stream_reset(raw);
    return out;
}

}  // namespace

GMimeEntityView::GMimeEntityView(GMimeObject* object) : object_(object) {}
GMimeEntityView::~GMimeEntityView() = default;

MimeEntity::Kind GMimeEntityView::kind() const {
    if (GMIME_IS_MULTIPART(object_))
        return Kind::Multipart;
    if (GMIME_IS_MESSAGE_PART(object_))
        return Kind::MessagePart;
    if (GMIME_IS_PART(object_))
        return Kind::Part;
    // A GMimeMessage, which is what a mail's Headers() view wraps, is none of the three and ends
    // here, so that view has no filename, content or children.
    return Kind::Other;
}

bool GMimeEntityView::IsTextPart() const {
    return GMIME_IS_TEXT_PART(object_);
}

const char* GMimeEntityView::Header(const char* name) const {
    return g_mime_object_get_header(object_, name);
}

const char* GMimeEntityView::LastRawContentType() const {
    GMimeHeaderList* headers = g_mime_object_get_header_list(object_);
    const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
    const char* value = nullptr;
    // There is no early exit, so a later field replaces an earlier one: text/plain followed by
    // text/html gives the text/html value.
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* name = g_mime_header_get_name(header);
        if (name != nullptr && g_ascii_strcasecmp(name, "Content-Type") == 0)
            value = g_mime_header_get_raw_value(header);
    }
    return value;
}

bool GMimeEntityView::HasContentType() const {
    return g_mime_object_get_content_type(object_) != nullptr;
}

const char* GMimeEntityView::MediaType() const {
    GMimeContentType* type = g_mime_object_get_content_type(object_);
    return type != nullptr ? g_mime_content_type_get_media_type(type) : nullptr;
}

const char* GMimeEntityView::MediaSubtype() const {
    GMimeContentType* type = g_mime_object_get_content_type(object_);
    return type != nullptr ? g_mime_content_type_get_media_subtype(type) : nullptr;
}

const char* GMimeEntityView::ContentTypeParameter(const char* name) const {
    GMimeContentType* type = g_mime_object_get_content_type(object_);
    return type != nullptr ? g_mime_content_type_get_parameter(type, name) : nullptr;
}

bool GMimeEntityView::HasDisposition() const {
    return g_mime_object_get_content_disposition(object_) != nullptr;
}

// Without a disposition the answer is false, the same as for an inline one; HasDisposition tells
// the two apart.
bool GMimeEntityView::DispositionIsAttachment() const {
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object_);
    return disposition != nullptr && g_mime_content_disposition_is_attachment(disposition);
}

const char* GMimeEntityView::ContentId() const {
    return g_mime_object_get_content_id(object_);
}

const char* GMimeEntityView::Filename() const {
    return GMIME_IS_PART(object_) ? g_mime_part_get_filename(GMIME_PART(object_)) : nullptr;
}

std::string GMimeEntityView::Content() const {
    return GMIME_IS_PART(object_) ? PartBytes(GMIME_PART(object_)) : std::string();
}

int GMimeEntityView::ChildCount() const {
    return GMIME_IS_MULTIPART(object_) ? g_mime_multipart_get_count(GMIME_MULTIPART(object_)) : 0;
}

const MimeEntity* GMimeEntityView::Child(int i) const {
    // The first call makes one empty slot per part, and slots are filled as they are asked for:
    // with three parts, Child(2) leaves slots 0 and 1 null. An index out of range makes at() throw
    // std::out_of_range, as does a negative one, which the cast turns huge. An entity that is not
    // a multipart has no slots, so it throws before the GMimeMultipart cast below.
    if (children_.empty())
        children_.resize(static_cast<std::size_t>(ChildCount()));
    std::unique_ptr<GMimeEntityView>& child = children_.at(static_cast<std::size_t>(i));
    if (!child) {
        GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(object_), i);
        if (part == nullptr)
            return nullptr;
        child = std::make_unique<GMimeEntityView>(part);
    }
    return child.get();
}

const MimeMail* GMimeEntityView::Message() const {
    // A null result is not remembered, so an entity without a message is simply tested again on
    // the next call.
    if (!message_ && GMIME_IS_MESSAGE_PART(object_)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object_));
        if (inner != nullptr)
            message_ = std::make_unique<GMimeMailView>(inner);
    }
    return message_.get();
}

GMimeMailView::GMimeMailView(GMimeMessage* message)
    : message_(message), headers_(GMIME_OBJECT(message)) {}
GMimeMailView::~GMimeMailView() = default;

const MimeEntity* GMimeMailView::Body() const {
    if (!body_) {
        GMimeObject* body = g_mime_message_get_mime_part(message_);
        if (body == nullptr)
            return nullptr;
        body_ = std::make_unique<GMimeEntityView>(body);
    }
    return body_.get();
}

const char* GMimeMailView::Subject() const {
    return g_mime_message_get_subject(message_);
}

InternetAddressList* GMimeMailView::Addresses(GMimeAddressType type) const {
    return g_mime_message_get_addresses(message_, type);
}

GDateTime* GMimeMailView::Date() const {
    return g_mime_message_get_date(message_);
}

void GMimeMailView::ForEachValue(const char* name,
                                 const std::function<bool(const char* value)>& visit) const {
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message_));
    const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* field = g_mime_header_get_name(header);
        // Names match without regard to case. A field with a null value is also passed over,
        // without a call to visit and without ending the walk.
        if (field == nullptr || g_ascii_strcasecmp(field, name) != 0)
            continue;
        const char* value = g_mime_header_get_value(header);
        if (value != nullptr && !visit(value))
            return;
    }
}

std::string GMimeMailView::WrittenHeaders() const {
    return Collect([&](GMimeStream* out) {
        GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message_));
        g_mime_header_list_write_to_stream(list, nullptr, out);
    });
}

}  // namespace tarnwick::store
