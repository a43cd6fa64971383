#pragma once
// A MIME entity and a message as the importer's mapping reads them. The mapping from MIME to
// MAPI properties (EmlImport.cpp, OutlookMailProperties.cpp) is written once, over these two
// interfaces; two trees implement them: the GMime tree of a full parse (GMimeTree.h), and the
// quick tree read straight from the bytes of a plain message (QuickMime.h). Every answer means
// what GMime's own call of the same name gives, so the mapping cannot tell the trees apart.

#include <gmime/gmime.h>

#include <functional>
#include <string>

namespace tarnwick::store {

class MimeMail;

class MimeEntity {
  public:
    enum class Kind {
        Part,         // a leaf (GMimePart), text or not
        Multipart,    // GMimeMultipart
        MessagePart,  // GMimeMessagePart: an attached message
        Other,
    };

    virtual ~MimeEntity() = default;

    virtual Kind kind() const = 0;
    // A leaf whose media type is text/* (GMimeTextPart).
    virtual bool IsTextPart() const = 0;

    // g_mime_object_get_header: the value of the first field of that name, unfolded and
    // decoded; null when there is none.
    virtual const char* Header(const char* name) const = 0;
    // The raw value of the last Content-Type field (the one GMime goes by); null when none.
    virtual const char* LastRawContentType() const = 0;

    // The content type as GMime holds it: false when the entity has none.
    virtual bool HasContentType() const = 0;
    virtual const char* MediaType() const = 0;
    virtual const char* MediaSubtype() const = 0;
    // g_mime_content_type_get_parameter; null when absent.
    virtual const char* ContentTypeParameter(const char* name) const = 0;

    virtual bool HasDisposition() const = 0;
    // g_mime_content_disposition_is_attachment.
    virtual bool DispositionIsAttachment() const = 0;
    // g_mime_object_get_content_id.
    virtual const char* ContentId() const = 0;

    // Leaves: g_mime_part_get_filename, and the content with its transfer encoding undone.
    virtual const char* Filename() const = 0;
    virtual std::string Content() const = 0;

    // Multiparts: the parts in order.
    virtual int ChildCount() const = 0;
    virtual const MimeEntity* Child(int i) const = 0;

    // Attached messages: the message, null when there is none.
    virtual const MimeMail* Message() const = 0;
};

class MimeMail {
  public:
    virtual ~MimeMail() = default;

    // The message's own header fields, as an entity.
    virtual const MimeEntity& Headers() const = 0;
    // g_mime_message_get_mime_part; null when the message has no body.
    virtual const MimeEntity* Body() const = 0;
    // g_mime_message_get_subject.
    virtual const char* Subject() const = 0;
    // g_mime_message_get_addresses: borrowed, null when there is none.
    virtual InternetAddressList* Addresses(GMimeAddressType type) const = 0;
    // g_mime_message_get_date: borrowed, null when there is none.
    virtual GDateTime* Date() const = 0;
    // The decoded values of the fields of that name, in order, until `visit` returns false.
    virtual void ForEachValue(const char* name,
                              const std::function<bool(const char* value)>& visit) const = 0;
    // The header fields as GMime writes them out (an attached message's header block).
    virtual std::string WrittenHeaders() const = 0;
};

// g_mime_content_type_is_type over an entity.
inline bool IsType(const MimeEntity& entity, const char* type, const char* subtype) {
    return entity.HasContentType() && entity.MediaType() != nullptr &&
           entity.MediaSubtype() != nullptr && g_ascii_strcasecmp(entity.MediaType(), type) == 0 &&
           g_ascii_strcasecmp(entity.MediaSubtype(), subtype) == 0;
}

}  // namespace tarnwick::store
