#include "store/import/QuickMime.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/BoundaryScan.h"
#include "base/HeaderBlock.h"
#include "base/IgnoringCase.h"
#include "base/StrictMediaValue.h"
#include "store/import/GObjectPtr.h"

namespace tarnwick::store {
namespace {

constexpr std::size_t kDeepestNesting = 8;

// Raised while reading when the message is not plain enough; caught at the top.
struct NotPlain {};

// A string GLib allocated, released with g_free.
struct GFree {
    void operator()(char* text) const { g_free(text); }
};
using GString = std::unique_ptr<char, GFree>;

// A field value unfolded and decoded, as g_mime_header_get_value gives it.
std::string DecodedValue(GMimeParserOptions* options, std::string_view raw) {
    const std::string copy(raw);
    const GString unfolded(g_mime_utils_header_unfold(copy.c_str()));
    const GString decoded(g_mime_utils_header_decode_text(options, unfolded.get()));
    return decoded ? std::string(decoded.get()) : std::string();
}

bool IsPlainAscii(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x7F || (byte < 0x20 && c != ' ' && c != '\t')) {
            return false;
        }
    }
    return true;
}

// The Content-Transfer-Encoding of a leaf, from the one plain token of the field.
GMimeContentEncoding EncodingOf(std::optional<std::string_view> field) {
    if (!field) {
        return GMIME_CONTENT_ENCODING_DEFAULT;
    }
    std::string_view value = *field;
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    static constexpr std::pair<std::string_view, GMimeContentEncoding> kKnown[] = {
        {"7bit", GMIME_CONTENT_ENCODING_7BIT},
        {"8bit", GMIME_CONTENT_ENCODING_8BIT},
        {"binary", GMIME_CONTENT_ENCODING_BINARY},
        {"base64", GMIME_CONTENT_ENCODING_BASE64},
        {"quoted-printable", GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE},
    };
    for (const auto& [name, encoding] : kKnown) {
        if (EqualsIgnoringCase(value, name)) {
            return encoding;
        }
    }
    throw NotPlain{};
}

// The media types GMime makes an attached message of (or a part of one), with a structure of
// its own.
bool IsParsedAsMessage(std::string_view type, std::string_view subtype) {
    if (!EqualsIgnoringCase(type, "message")) {
        return false;
    }
    for (const std::string_view kind : {"rfc822", "rfc2822", "global", "news", "partial"}) {
        if (EqualsIgnoringCase(subtype, kind)) {
            return true;
        }
    }
    return false;
}

using Parameters = std::vector<std::pair<std::string, std::string>>;

Parameters CopiedParameters(const StrictMediaValue& value) {
    Parameters out;
    for (const auto& [name, text] : value.parameters) {
        out.emplace_back(name, text);
    }
    return out;
}

// The parameters GMime read, in order; throws when two have one name (which of them GMime
// answers with is not this reader's to guess).
Parameters ParametersOf(GMimeParamList* list) {
    Parameters out;
    const int count = list != nullptr ? g_mime_param_list_length(list) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeParam* param = g_mime_param_list_get_parameter_at(list, i);
        const char* name = g_mime_param_get_name(param);
        const char* value = g_mime_param_get_value(param);
        if (name == nullptr || value == nullptr) {
            throw NotPlain{};
        }
        for (const auto& [seen, ignored] : out) {
            if (EqualsIgnoringCase(seen, name)) {
                throw NotPlain{};
            }
        }
        out.emplace_back(name, value);
    }
    return out;
}

// A field's value unfolded, as GMime reads a media value from it; throws for bytes past
// ASCII, which GMime's reading converts on a way of its own.
std::string UnfoldedValue(const HeaderField& field) {
    for (const char c : field.value) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            throw NotPlain{};
        }
    }
    const std::string raw(field.value);
    const GString unfolded(g_mime_utils_header_unfold(raw.c_str()));
    return unfolded ? std::string(unfolded.get()) : std::string();
}

const char* FindParameter(const Parameters& parameters, const char* name) {
    for (const auto& [attribute, value] : parameters) {
        if (EqualsIgnoringCase(attribute, name)) {
            return value.c_str();
        }
    }
    return nullptr;
}

bool IsContentField(const HeaderField& field) {
    return field.name.size() >= 8 && EqualsIgnoringCase(field.name.substr(0, 8), "Content-");
}

class QuickMail;

class QuickEntity final : public MimeEntity {
  public:
    QuickEntity(GMimeParserOptions* options, std::vector<HeaderField> fields)
        : options_(options), fields_(std::move(fields)), decoded_(fields_.size()) {}
    ~QuickEntity() override;

    Kind kind() const override { return kind_; }
    bool IsTextPart() const override {
        return kind_ == Kind::Part && EqualsIgnoringCase(type_, "text");
    }

    const char* Header(const char* name) const override {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (EqualsIgnoringCase(fields_[i].name, name)) {
                if (!decoded_[i]) {
                    decoded_[i] = DecodedValue(options_, fields_[i].value);
                }
                return decoded_[i]->c_str();
            }
        }
        return nullptr;
    }
    const char* LastRawContentType() const override {
        return rawContentType_ ? rawContentType_->c_str() : nullptr;
    }
    bool HasContentType() const override { return true; }
    const char* MediaType() const override { return type_.c_str(); }
    const char* MediaSubtype() const override { return subtype_.c_str(); }
    const char* ContentTypeParameter(const char* name) const override {
        return FindParameter(typeParameters_, name);
    }
    bool HasDisposition() const override { return disposition_.has_value(); }
    bool DispositionIsAttachment() const override {
        return disposition_ && EqualsIgnoringCase(*disposition_, "attachment");
    }
    const char* ContentId() const override { return contentId_ ? contentId_->c_str() : nullptr; }
    const char* Filename() const override {
        if (kind_ != Kind::Part) {
            return nullptr;
        }
        if (const char* filename = FindParameter(dispositionParameters_, "filename")) {
            return filename;
        }
        return FindParameter(typeParameters_, "name");
    }
    std::string Content() const override;
    int ChildCount() const override { return static_cast<int>(children_.size()); }
    const MimeEntity* Child(int i) const override {
        return children_.at(static_cast<std::size_t>(i)).get();
    }
    const MimeMail* Message() const override;

    // The field of that name; throws when there are two.
    const HeaderField* SingleField(std::string_view name) const {
        const HeaderField* found = nullptr;
        for (const HeaderField& field : fields_) {
            if (EqualsIgnoringCase(field.name, name)) {
                if (found != nullptr) {
                    throw NotPlain{};
                }
                found = &field;
            }
        }
        return found;
    }
    // The value of the field of that name (HeaderField::value); throws when there are two.
    std::optional<std::string_view> Single(std::string_view name) const {
        const HeaderField* field = SingleField(name);
        return field != nullptr ? std::optional<std::string_view>(field->value) : std::nullopt;
    }
    const std::vector<HeaderField>& Fields() const { return fields_; }

    // Reads the Content-* fields (each at most once).
    void ReadContentFields() {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (IsContentField(fields_[i])) {
                for (std::size_t j = i + 1; j < fields_.size(); ++j) {
                    if (EqualsIgnoringCase(fields_[i].name, fields_[j].name)) {
                        throw NotPlain{};
                    }
                }
            }
        }
        if (const HeaderField* contentType = SingleField("Content-Type")) {
            rawContentType_ = std::string(contentType->value);
            if (const auto value = ReadStrictMediaValue(contentType->value, true)) {
                type_ = value->type;
                subtype_ = value->subtype;
                typeParameters_ = CopiedParameters(*value);
            } else {
                // Any other form means what GMime's own reading of it says.
                const GPtr<GMimeContentType> parsed(
                    g_mime_content_type_parse(options_, UnfoldedValue(*contentType).c_str()));
                const char* type = g_mime_content_type_get_media_type(parsed.get());
                const char* subtype = g_mime_content_type_get_media_subtype(parsed.get());
                // A boundary is matched against lines by the parser's own rules (blanks at its
                // ends among them): only the plain form above is sure.
                if (type == nullptr || subtype == nullptr ||
                    EqualsIgnoringCase(type, "multipart")) {
                    throw NotPlain{};
                }
                type_ = type;
                subtype_ = subtype;
                typeParameters_ = ParametersOf(g_mime_content_type_get_parameters(parsed.get()));
            }
        }
        if (const HeaderField* disposition = SingleField("Content-Disposition")) {
            if (const auto value = ReadStrictMediaValue(disposition->value, false)) {
                disposition_ = std::string(value->type);
                dispositionParameters_ = CopiedParameters(*value);
            } else {
                const GPtr<GMimeContentDisposition> parsed(g_mime_content_disposition_parse(
                    options_, UnfoldedValue(*disposition).c_str()));
                const char* kind = g_mime_content_disposition_get_disposition(parsed.get());
                if (kind == nullptr) {
                    throw NotPlain{};
                }
                disposition_ = kind;
                dispositionParameters_ =
                    ParametersOf(g_mime_content_disposition_get_parameters(parsed.get()));
            }
        }
        if (const auto id = Single("Content-ID")) {
            const GString decoded(g_mime_utils_decode_message_id(Header("Content-ID")));
            if (decoded) {
                contentId_ = std::string(decoded.get());
            }
        }
        if (EqualsIgnoringCase(type_, "multipart")) {
            if (EqualsIgnoringCase(subtype_, "digest")) {
                throw NotPlain{};  // its parts are messages unless they say otherwise
            }
            kind_ = Kind::Multipart;
        } else {
            encoding_ = EncodingOf(Single("Content-Transfer-Encoding"));
            if (IsParsedAsMessage(type_, subtype_)) {
                // GMime parses the content as it stands, encoded or not; a message/partial
                // is a piece of a message, a leaf of a kind of its own.
                if (EqualsIgnoringCase(subtype_, "partial") ||
                    encoding_ == GMIME_CONTENT_ENCODING_BASE64 ||
                    encoding_ == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
                    throw NotPlain{};
                }
                kind_ = Kind::MessagePart;
            }
        }
    }

    const char* Boundary() const { return FindParameter(typeParameters_, "boundary"); }
    void SetContent(std::string_view content) { content_ = content; }
    void AddChild(std::unique_ptr<QuickEntity> child) { children_.push_back(std::move(child)); }
    void SetMessage(std::unique_ptr<QuickMail> message);

  private:
    GMimeParserOptions* options_;
    std::vector<HeaderField> fields_;
    mutable std::vector<std::optional<std::string>> decoded_;

    Kind kind_ = Kind::Part;
    std::string type_ = "text";  // as GMime takes a part without a Content-Type field
    std::string subtype_ = "plain";
    Parameters typeParameters_;
    std::optional<std::string> rawContentType_;
    std::optional<std::string> disposition_;
    Parameters dispositionParameters_;
    std::optional<std::string> contentId_;
    GMimeContentEncoding encoding_ = GMIME_CONTENT_ENCODING_DEFAULT;
    std::string_view content_;
    std::vector<std::unique_ptr<QuickEntity>> children_;
    std::unique_ptr<QuickMail> message_;
};

std::string QuickEntity::Content() const {
    if (kind_ != Kind::Part) {
        return {};
    }
    const auto* in = reinterpret_cast<const unsigned char*>(content_.data());
    int state = 0;
    guint32 save = 0;
    std::string out;
    if (encoding_ == GMIME_CONTENT_ENCODING_BASE64) {
        out.resize(content_.size() / 4 * 3 + 3);
        out.resize(g_mime_encoding_base64_decode_step(
            in, content_.size(), reinterpret_cast<unsigned char*>(out.data()), &state, &save));
    } else if (encoding_ == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
        out.resize(content_.size() + 3);
        out.resize(g_mime_encoding_quoted_decode_step(
            in, content_.size(), reinterpret_cast<unsigned char*>(out.data()), &state, &save));
    } else {
        out = content_;
    }
    return out;
}

// The fields the message itself takes one value from: with two of one name, which of them
// GMime goes by is left to the parse.
constexpr std::array<const char*, 2> kSingleFields = {"Subject", "Date"};

class QuickMail final : public MimeMail {
  public:
    QuickMail(GMimeParserOptions* options, std::unique_ptr<QuickEntity> headers,
              std::unique_ptr<QuickEntity> body)
        : options_(options), headers_(std::move(headers)), body_(std::move(body)) {
        if (const auto date = headers_->Single("Date")) {
            if (!IsPlainAscii(*date) || date->find("=?") != std::string_view::npos) {
                throw NotPlain{};
            }
            const std::string copy(*date);
            const GString unfolded(g_mime_utils_header_unfold(copy.c_str()));
            date_ = g_mime_utils_header_decode_date(unfolded.get());
        }
    }
    ~QuickMail() override {
        if (date_ != nullptr) {
            g_date_time_unref(date_);
        }
    }
    QuickMail(const QuickMail&) = delete;
    QuickMail& operator=(const QuickMail&) = delete;

    const MimeEntity& Headers() const override { return *headers_; }
    const MimeEntity* Body() const override { return body_.get(); }
    const char* Subject() const override { return headers_->Header("Subject"); }
    InternetAddressList* Addresses(GMimeAddressType type) const override {
        static constexpr const char* kNames[] = {"Sender", "From", "Reply-To", "To", "Cc", "Bcc"};
        const auto i = static_cast<std::size_t>(type);
        if (i >= std::size(kNames)) {
            return nullptr;
        }
        if (!addresses_[i]) {
            // GMime's list of a kind joins the lists of all its fields, in order.
            for (const HeaderField& field : headers_->Fields()) {
                if (!EqualsIgnoringCase(field.name, kNames[i])) {
                    continue;
                }
                const std::string copy(field.value);
                GPtr<InternetAddressList> parsed(
                    internet_address_list_parse(options_, copy.c_str()));
                if (!addresses_[i]) {
                    addresses_[i].reset(internet_address_list_new());
                }
                if (parsed) {
                    internet_address_list_append(addresses_[i].get(), parsed.get());
                }
            }
        }
        return addresses_[i].get();
    }
    GDateTime* Date() const override { return date_; }
    void ForEachValue(const char* name,
                      const std::function<bool(const char* value)>& visit) const override {
        for (const HeaderField& field : headers_->Fields()) {
            if (EqualsIgnoringCase(field.name, name)) {
                const std::string value = DecodedValue(options_, field.value);
                if (!visit(value.c_str())) {
                    return;
                }
            }
        }
    }
    std::string WrittenHeaders() const override {
        // As GMime writes its header list out: each field as it stands, with LF line breaks.
        std::string out;
        for (const HeaderField& field : headers_->Fields()) {
            for (const char c : field.whole) {
                if (c != '\r') {
                    out.push_back(c);
                }
            }
        }
        return out;
    }

  private:
    GMimeParserOptions* options_;
    std::unique_ptr<QuickEntity> headers_;
    std::unique_ptr<QuickEntity> body_;
    GDateTime* date_ = nullptr;
    mutable std::array<GPtr<InternetAddressList>, 6> addresses_;
};

QuickEntity::~QuickEntity() = default;

const MimeMail* QuickEntity::Message() const {
    return message_.get();
}

void QuickEntity::SetMessage(std::unique_ptr<QuickMail> message) {
    message_ = std::move(message);
}

class Reader {
  public:
    Reader(std::string_view text, GMimeParserOptions* options)
        : scan_(text, 0), options_(options) {}

    // Reads the message whose header block starts at the scan's position.
    std::unique_ptr<QuickMail> Mail(BoundaryStop& stop) {
        if (++depth_ > kDeepestNesting) {
            throw NotPlain{};
        }
        std::vector<HeaderField> fields;
        const std::optional<HeaderBlock> block =
            ReadHeaderBlock(scan_.Text(), scan_.Position(), false, &fields);
        if (!block || fields.empty()) {
            throw NotPlain{};
        }
        RefuseBoundaries(fields);
        // GMime gives the Content-* fields to the body and keeps the others for the message.
        std::vector<HeaderField> contentFields;
        std::vector<HeaderField> messageFields;
        for (const HeaderField& field : fields) {
            (IsContentField(field) ? contentFields : messageFields).push_back(field);
        }
        auto headers = std::make_unique<QuickEntity>(options_, std::move(messageFields));
        for (const char* name : kSingleFields) {
            headers->Single(name);
        }
        scan_.MoveTo(block->contentStart);
        std::unique_ptr<QuickEntity> body = Entity(std::move(contentFields), stop);
        --depth_;
        return std::make_unique<QuickMail>(options_, std::move(headers), std::move(body));
    }

  private:
    // Reads the entity of these fields whose content starts at the scan's position.
    std::unique_ptr<QuickEntity> Entity(std::vector<HeaderField> fields, BoundaryStop& stop) {
        auto entity = std::make_unique<QuickEntity>(options_, std::move(fields));
        entity->ReadContentFields();
        if (entity->kind() == MimeEntity::Kind::Multipart) {
            Multipart(*entity, stop);
            return entity;
        }
        if (entity->kind() == MimeEntity::Kind::MessagePart) {
            entity->SetMessage(Mail(stop));
            return entity;
        }
        const std::size_t start = scan_.Position();
        stop = scan_.ScanContent();
        const std::string_view text = scan_.Text();
        std::size_t end = stop.atEnd ? text.size() : stop.lineStart;
        if (!stop.atEnd && !stop.lineEnds) {
            throw NotPlain{};  // the parser ends a part before a last line of its own otherwise
        }
        if (!stop.atEnd && end > start) {
            // The line break before a boundary line belongs to the boundary. The parser takes
            // it to be as long as the boundary line's own: only breaks of one kind are sure.
            const bool crLf = end - start >= 2 && text.compare(end - 2, 2, "\r\n") == 0;
            if (crLf != stop.crLf) {
                throw NotPlain{};
            }
            end -= crLf ? 2 : 1;
        }
        entity->SetContent(text.substr(start, end - start));
        return entity;
    }

    void Multipart(QuickEntity& multipart, BoundaryStop& stop) {
        const char* boundary = multipart.Boundary();
        if (boundary == nullptr || ++depth_ > kDeepestNesting) {
            throw NotPlain{};
        }
        const std::size_t level = scan_.Depth();
        scan_.Open(boundary);
        stop = scan_.ScanContent();  // the preface
        while (!stop.atEnd && stop.level == level && !stop.closing) {
            if (!scan_.SkipLine()) {
                throw NotPlain{};
            }
            std::vector<HeaderField> fields;
            const std::optional<HeaderBlock> headers =
                ReadHeaderBlock(scan_.Text(), scan_.Position(), false, &fields);
            if (!headers) {
                throw NotPlain{};
            }
            RefuseBoundaries(fields);
            scan_.MoveTo(headers->contentStart);
            multipart.AddChild(Entity(std::move(fields), stop));
        }
        if (stop.atEnd || stop.level != level || !stop.lineEnds || multipart.ChildCount() == 0) {
            throw NotPlain{};  // no closing line of its own, or no parts
        }
        scan_.Close();
        --depth_;
        scan_.SkipLine();  // the closing line; the postface follows
        stop = scan_.ScanContent();
    }

    // A field that starts like a boundary line is where the parser ends the part instead.
    void RefuseBoundaries(const std::vector<HeaderField>& fields) const {
        if (scan_.AnyStartsLikeBoundary(fields)) {
            throw NotPlain{};
        }
    }

    BoundaryScan scan_;
    GMimeParserOptions* options_;
    std::size_t depth_ = 0;  // multiparts and messages open
};

}  // namespace

std::unique_ptr<MimeMail> ReadQuickMail(std::string_view text, GMimeParserOptions* options) {
    try {
        Reader reader(text, options);
        BoundaryStop stop;
        return reader.Mail(stop);
    } catch (const NotPlain&) {
        return nullptr;
    } catch (const UnsureBoundary&) {
        return nullptr;
    }
}

}  // namespace tarnwick::store
