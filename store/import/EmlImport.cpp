#include "store/import/EmlImport.h"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/BodyText.h"
#include "base/CodePage.h"
#include "base/IgnoringCase.h"
#include "base/KeptConverters.h"
#include "base/LittleEndian.h"
#include "base/MediaTypeSyntax.h"
#include "base/TextDecoding.h"
#include "base/Unicode.h"
#include "store/StoreError.h"
#include "store/import/GMimeTree.h"
#include "store/import/GObjectPtr.h"
#include "store/import/MimeEntity.h"
#include "store/import/OutlookMailProperties.h"
#include "store/import/QuickMime.h"
#include "store/pst/Format.h"

namespace tarnwick::store {

using namespace mapi;
using tarnwick::Put32;

namespace {

// Also bounds nested address groups. Importer::Walk allows four times this value for MIME levels,
// so levels 0 to 32 are walked and deeper ones yield nothing.
constexpr int kMaxDepth = 8;  // nested messages and multiparts
// Applies to each address list while it is collected, and again to To, Cc and Bcc together when
// the recipient rows are made.
constexpr std::size_t kMaxRecipients = 100000;

// Both entry points call this before any other GMime function. The once flag lets several threads
// make their first import at the same time.
void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Works byte by byte, so the result has the length of the input and an offset found in it fits the
// original text; HtmlToText relies on that. The unsigned char parameter matters because
// std::tolower is undefined for negative values.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Text made of white space alone gives an empty string, which callers use as their test for
// "nothing there".
std::string Trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// Header bytes as the text of a string property: by the charset rule of undeclared bytes,
// without U+0000 (which would end the string for readers).
std::string HeaderText(std::string_view bytes) {
    return WithoutNul(DecodeUndeclared(bytes));
}

// Undoes header folding: line ends vanish and the white space that opens the continuation line
// stays, with a tab turned into a space. "a\r\n\tb" becomes "a b".
std::string Unfold(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\r' || c == '\n')
            continue;
        out.push_back(c == '\t' ? ' ' : c);
    }
    return Trim(out);
}

std::string SearchKey(std::string_view address) {
    std::string key = "SMTP:" + Upper(address);
    key.push_back('\0');
    return key;
}

std::int64_t FileTime(GDateTime* date) {
    return FileTimeFromUnix(g_date_time_to_unix(date));
}

// RFC 2045 section 5.2: a part whose (last) Content-Type value is not type/subtype, such as
// "text" alone, is text/plain in US-ASCII. GMime makes such a part application/octet-stream.
bool HasIllFormedContentType(const MimeEntity& entity) {
    const char* value = entity.LastRawContentType();
    return value != nullptr && !IsWellFormedMediaType(value);
}

// The part's media type in lower case, "type/subtype".
std::string MimeTypeOf(const MimeEntity& entity) {
    if (HasIllFormedContentType(entity))
        return "text/plain";
    if (!entity.HasContentType())
        return "text/plain";
    const char* media = entity.MediaType();
    const char* sub = entity.MediaSubtype();
    if (media == nullptr || sub == nullptr)
        return "application/octet-stream";
    return Lower(std::string(media) + "/" + sub);
}

// The text of a part by the charset rule (its declared charset when the bytes are well-formed
// in it), without U+0000.
std::string PartText(const MimeEntity& part) {
    const char* charset =
        HasIllFormedContentType(part) ? nullptr : part.ContentTypeParameter("charset");
    return WithoutNul(DecodeDeclared(part.Content(), charset != nullptr ? charset : ""));
}

// Where `word` next starts in `text` at or after `from`, ignoring ASCII case.
std::size_t FindIgnoringCase(std::string_view text, std::string_view word, std::size_t from) {
    for (std::size_t at = text.find(word.front(), from); at != std::string_view::npos;
         at = text.find(word.front(), at + 1)) {
        if (text.size() - at >= word.size() &&
            EqualsIgnoringCase(text.substr(at, word.size()), word))
            return at;
    }
    return std::string_view::npos;
}

// Plain text of an HTML body, for preview and search when a message has no plain part. Line
// breaks count as spaces, except inside <pre>, where they are the text's own.
std::string HtmlToText(std::string_view html) {
    std::string out;
    bool preformatted = false;
    std::size_t i = 0;
    auto startsWith = [&](std::string_view word) {
        return html.size() - i >= word.size() &&
               EqualsIgnoringCase(html.substr(i, word.size()), word);
    };
    while (i < html.size()) {
        if (html[i] == '<') {
            for (std::string_view skip : {"<script", "<style", "<head"}) {
                if (startsWith(skip)) {
                    const std::string close = "</" + std::string(skip.substr(1));
                    const std::size_t end = FindIgnoringCase(html, close, i);
                    i = end == std::string_view::npos ? html.size() : end;
                    break;
                }
            }
            if (startsWith("<pre") || startsWith("</pre"))
                preformatted = html[i + 1] != '/';
            if (startsWith("<br") || startsWith("<p") || startsWith("</p") || startsWith("<div") ||
                startsWith("</div") || startsWith("<tr") || startsWith("<li")) {
                out += "\r\n";
            }
            const std::size_t end = html.find('>', i);
            i = end == std::string_view::npos ? html.size() : end + 1;
        } else if (html[i] == '&') {
            static const std::pair<std::string_view, std::string_view> entities[] = {
                {"&nbsp;", " "}, {"&amp;", "&"},   {"&lt;", "<"},
                {"&gt;", ">"},   {"&quot;", "\""}, {"&#39;", "'"}};
            bool matched = false;
            for (const auto& [entity, text] : entities) {
                if (startsWith(entity)) {
                    out += text;
                    i += entity.size();
                    matched = true;
                    break;
                }
            }
            if (!matched)
                out.push_back(html[i++]);
        } else if (preformatted && (html[i] == '\r' || html[i] == '\n')) {
            out += "\r\n";
            i += html.substr(i, 2) == "\r\n" ? 2 : 1;
        } else if (html[i] == '\r' || html[i] == '\n') {
            if (!out.empty() && out.back() != ' ' && out.back() != '\n')
                out.push_back(' ');
            ++i;
        } else {
            out.push_back(html[i++]);
        }
    }
    return Trim(out);
}

// The result includes the dot: "a.tar.gz" gives ".gz". A name whose only dot comes first, such as
// ".profile", has no extension. The limit of 16 bytes also guarantees SafeAttachmentName room for
// the base name when it shortens a long name.
std::string Extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 16)
        return {};
    return std::string(name.substr(dot));
}

// 8.3 form of a long name, as Outlook shows in PidTagAttachFilename.
std::string ShortName(std::string_view name) {
    std::string ext = Extension(name);
    std::string base(name.substr(0, name.size() - ext.size()));
    std::string cleanBase;
    for (unsigned char c : base) {
        if (std::isalnum(c))
            cleanBase.push_back(static_cast<char>(std::toupper(c)));
    }
    std::string cleanExt;
    for (unsigned char c : ext.empty() ? std::string() : ext.substr(1)) {
        if (std::isalnum(c) && cleanExt.size() < 3)
            cleanExt.push_back(static_cast<char>(std::toupper(c)));
    }
    // A base name without a single letter or digit still needs something before the dot.
    if (cleanBase.empty())
        cleanBase = "ATTACH";
    // The "~1" form marks a base that was too long or lost characters. "Quarterly report.xlsx"
    // becomes "QUARTE~1.XLS" and "a b.txt" becomes "AB~1.TXT", while "readme.txt" stays whole as
    // "README.TXT".
    if (cleanBase.size() > 8 || cleanBase != Upper(base))
        cleanBase = cleanBase.substr(0, 6) + "~1";
    return cleanExt.empty() ? cleanBase : cleanBase + "." + cleanExt;
}

struct Address {
    std::string name;
    std::string address;
};

// Flattens groups into one list in header order by calling itself for a group's members. The
// shared `out` vector makes the recipient limit count across groups; `depth` stops groups nested
// too far.
void CollectAddresses(InternetAddressList* list, std::vector<Address>& out, int depth) {
    if (list == nullptr || depth > kMaxDepth)
        return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count && out.size() < kMaxRecipients; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            CollectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)),
                             out, depth + 1);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* name = internet_address_get_name(address);
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            Address entry{HeaderText(name != nullptr ? name : ""),
                          HeaderText(addr != nullptr ? addr : "")};
            // An entry with just a name or just an address is kept. Thanks to this check
            // DisplayName is never empty for a collected entry.
            if (entry.address.empty() && entry.name.empty())
                continue;
            out.push_back(std::move(entry));
        }
    }
}

std::vector<Address> Addresses(const MimeMail& mail, GMimeAddressType type) {
    std::vector<Address> out;
    CollectAddresses(mail.Addresses(type), out, 0);
    return out;
}

std::string DisplayName(const Address& address) {
    return address.name.empty() ? address.address : address.name;
}

// The six tags belong to one role (author or sender) and share one type, so the compiler does not
// notice two of them swapped. The address is stored under both the email tag and the SMTP tag.
void SetPerson(PropertyBag& props, const Address& who, PropTag name, PropTag type, PropTag email,
               PropTag entryId, PropTag searchKey, PropTag smtp) {
    props.SetString(name, DisplayName(who));
    props.SetString(type, "SMTP");
    props.SetString(email, who.address);
    props.SetBinary(entryId, OneOffEntryId(DisplayName(who), who.address));
    props.SetBinary(searchKey, SearchKey(who.address));
    props.SetString(smtp, who.address);
}

struct Importer {
    Message& message;
    int depth;
    // Counts embedded messages without a usable name as well, so an unnamed file that follows one
    // is called "attachment2".
    int unnamed = 0;

    void AddAttachment(const MimeEntity& entity, bool inRelated);
    // Adds the attachments below `entity` and returns its body text (BodyText.h).
    BodyText Walk(const MimeEntity* entity, bool inRelated, int level);
};

Message ImportMail(const MimeMail& mail, std::string_view headerBlock, int depth);

void Importer::AddAttachment(const MimeEntity& entity, bool inRelated) {
    Attachment attachment;
    PropertyBag& props = attachment.props;
    const std::string mime = MimeTypeOf(entity);
    props.SetString(PidTagAttachMimeTag, mime);
    if (const char* id = entity.ContentId()) {
        props.SetString(PidTagAttachContentId, HeaderText(id));
    }
    if (const char* location = entity.Header("Content-Location")) {
        props.SetString(PidTagAttachContentLocation, Unfold(HeaderText(location)));
    }
    std::string name;
    const bool isPart = entity.kind() == MimeEntity::Kind::Part;
    if (entity.kind() == MimeEntity::Kind::MessagePart) {
        const MimeMail* inner = entity.Message();
        if (inner != nullptr && depth < kMaxDepth) {
            attachment.embedded =
                std::make_unique<Message>(ImportMail(*inner, inner->WrittenHeaders(), depth + 1));
            name = std::string(attachment.embedded->props.Bytes(PidTagSubject));
            props.SetInt32(PidTagAttachMethod, afEmbeddedMessage);
        }
    }
    if (isPart) {
        if (const char* filename = entity.Filename())
            name = HeaderText(filename);
        props.SetBinary(PidTagAttachDataBinary, entity.Content());
        props.SetInt32(PidTagAttachMethod, afByValue);
    }
    if (!attachment.embedded && !isPart)
        return;
    name = SafeAttachmentName(name);
    if (name.empty()) {
        ++unnamed;
        name = attachment.embedded ? "Attached message" : "attachment" + std::to_string(unnamed);
        if (mime == "text/plain")
            name += ".txt";
        else if (mime == "text/html")
            name += ".html";
        else if (attachment.embedded)
            name += ".eml";
    }
    props.SetString(PidTagDisplayName, name);
    if (!attachment.embedded) {
        props.SetString(PidTagAttachLongFilename, name);
        props.SetString(PidTagAttachFilename, ShortName(name));
        const std::string ext = Extension(name);
        if (!ext.empty())
            props.SetString(PidTagAttachExtension, ext);
    }
    const bool inlineDisposition = entity.HasDisposition() && !entity.DispositionIsAttachment();
    if (props.Has(PidTagAttachContentId) && (inRelated || inlineDisposition) &&
        mime.rfind("image/", 0) == 0) {
        props.SetInt32(PidTagAttachFlags, attRenderedInBody);
        props.SetBool(PidTagAttachmentHidden, true);
    }
    props.SetInt32(PidTagRenderingPosition, -1);
    message.attachments.push_back(std::move(attachment));
}

BodyText Importer::Walk(const MimeEntity* entity, bool inRelated, int level) {
    if (entity == nullptr)
        return {};
    if (level > kMaxDepth * 4) {
        return {};
    }
    if (entity->kind() == MimeEntity::Kind::Multipart) {
        const bool related = IsType(*entity, "multipart", "related");
        const bool alternative = IsType(*entity, "multipart", "alternative");
        BodyText chosen;
        BodySequence sequence;
        const int count = entity->ChildCount();
        for (int i = 0; i < count; ++i) {
            BodyText child = Walk(entity->Child(i), inRelated || related, level + 1);
            if (alternative)
                ChooseAlternative(chosen, std::move(child));
            else
                sequence.Add(child);
        }
        return alternative ? chosen : std::move(sequence).Finish();
    }
    if (entity->kind() == MimeEntity::Kind::MessagePart) {
        AddAttachment(*entity, inRelated);
        return {};
    }
    if (entity->kind() != MimeEntity::Kind::Part)
        return {};
    const std::string mime = MimeTypeOf(*entity);
    const bool attachment = entity->DispositionIsAttachment();
    const bool named = entity->Filename() != nullptr;
    const bool isPlain = mime == "text/plain";
    const bool isHtml = mime == "text/html";
    if (!attachment && !named && isPlain)
        return {PartText(*entity), std::nullopt};
    if (!attachment && !named && isHtml)
        return {std::nullopt, PartText(*entity)};
    AddAttachment(*entity, inRelated);
    return {};
}

std::string HeaderValue(const MimeEntity& entity, const char* name) {
    const char* value = entity.Header(name);
    return value == nullptr ? std::string() : Unfold(HeaderText(value));
}

// PidTagMessageClass: S/MIME when the top part is signed or encrypted.
void SetMessageClass(PropertyBag& props, const MimeEntity* body) {
    std::string messageClass = "IPM.Note";
    if (body != nullptr) {
        if (IsType(*body, "multipart", "signed")) {
            messageClass = "IPM.Note.SMIME.MultipartSigned";
        } else if (IsType(*body, "application", "pkcs7-mime") ||
                   IsType(*body, "application", "x-pkcs7-mime")) {
            messageClass = "IPM.Note.SMIME";
        }
    }
    props.SetString(PidTagMessageClass, messageClass);
}

// The subject, its reply/forward prefix and the conversation topic.
void SetSubject(PropertyBag& props, const MimeMail& mail) {
    const char* subject = mail.Subject();
    const std::string subjectText =
        subject != nullptr ? Unfold(HeaderText(subject)) : std::string();
    props.SetString(PidTagSubject, subjectText);
    // Conversation topic: the subject without its reply/forward prefix ("RE: ", "Fwd: ").
    std::string topic = subjectText;
    const auto colon = topic.find(':');
    if (colon != std::string::npos && colon > 0 && colon <= 3 && colon + 1 < topic.size() &&
        topic[colon + 1] == ' ' &&
        std::all_of(topic.begin(), topic.begin() + static_cast<long>(colon),
                    [](unsigned char c) { return std::isalpha(c); })) {
        props.SetString(PidTagSubjectPrefix, topic.substr(0, colon + 2));
        topic = topic.substr(colon + 2);
    }
    props.SetString(PidTagConversationTopic, topic);
}

// The author (From), the sender (Sender, else From) and the reply-to list.
void SetPeople(PropertyBag& props, const MimeMail& mail) {
    const std::vector<Address> from = Addresses(mail, GMIME_ADDRESS_TYPE_FROM);
    std::vector<Address> sender = Addresses(mail, GMIME_ADDRESS_TYPE_SENDER);
    if (!from.empty()) {
        SetPerson(props, from[0], PidTagSentRepresentingName, PidTagSentRepresentingAddressType,
                  PidTagSentRepresentingEmailAddress, PidTagSentRepresentingEntryId,
                  PidTagSentRepresentingSearchKey, PidTagSentRepresentingSmtpAddress);
    }
    if (sender.empty())
        sender = from;
    if (!sender.empty()) {
        SetPerson(props, sender[0], PidTagSenderName, PidTagSenderAddressType,
                  PidTagSenderEmailAddress, PidTagSenderEntryId, PidTagSenderSearchKey,
                  PidTagSenderSmtpAddress);
    }
    const std::vector<Address> replyTo = Addresses(mail, GMIME_ADDRESS_TYPE_REPLY_TO);
    if (!replyTo.empty()) {
        std::string names;
        std::string entries;
        Put32(entries, static_cast<std::uint32_t>(replyTo.size()));
        std::string list;
        for (const Address& who : replyTo) {
            if (!names.empty())
                names += "; ";
            names += DisplayName(who);
            const std::string id = OneOffEntryId(DisplayName(who), who.address);
            Put32(list, static_cast<std::uint32_t>(id.size()));
            list += id;
            list.resize(pst::AlignUp(list.size(), 4), '\0');
        }
        Put32(entries, static_cast<std::uint32_t>(list.size()));
        props.SetString(PidTagReplyRecipientNames, names);
        props.SetBinary(PidTagReplyRecipientEntries, entries + list);
    }
}

// To, Cc and Bcc as recipient rows, in that order, with the display lists.
void AddRecipients(Message& message, const MimeMail& mail) {
    PropertyBag& props = message.props;
    struct Kind {
        GMimeAddressType type;
        std::int32_t recipientType;
        PropTag display;
    };
    std::int32_t order = 0;
    for (const Kind& kind : {Kind{GMIME_ADDRESS_TYPE_TO, MAPI_TO, PidTagDisplayTo},
                             Kind{GMIME_ADDRESS_TYPE_CC, MAPI_CC, PidTagDisplayCc},
                             Kind{GMIME_ADDRESS_TYPE_BCC, MAPI_BCC, PidTagDisplayBcc}}) {
        std::string display;
        for (const Address& who : Addresses(mail, kind.type)) {
            if (message.recipients.size() >= kMaxRecipients)
                break;
            Recipient recipient;
            PropertyBag& r = recipient.props;
            const std::string name = DisplayName(who);
            r.SetInt32(PidTagRecipientType, kind.recipientType);
            // Outlook marks every row of mail it received as handled.
            r.SetBool(PidTagResponsibility, true);
            r.SetInt32(PidTagObjectType, MAPI_MAILUSER);
            r.SetBinary(PidTagEntryId, OneOffEntryId(name, who.address));
            r.SetString(PidTagDisplayName, name);
            r.SetString(PidTagAddressType, "SMTP");
            r.SetString(PidTagEmailAddress, who.address);
            r.SetBinary(PidTagSearchKey, SearchKey(who.address));
            r.SetInt32(PidTagDisplayType, 0);
            r.SetString(PidTagAddressBookDisplayNamePrintable, name);
            r.SetBool(PidTagSendRichInfo, false);
            r.SetString(PidTagSmtpAddress, who.address);
            r.SetInt32(PidTagRecipientFlags, 1);
            r.SetInt32(PidTagRecipientOrder, order++);
            message.recipients.push_back(std::move(recipient));
            if (!display.empty())
                display += "; ";
            display += name;
        }
        props.SetString(kind.display, display);
    }
}

void SetTimes(PropertyBag& props, const MimeMail& mail) {
    // Times: submit from Date; delivery from the newest (topmost) Received header, else Date.
    GDateTime* date = mail.Date();
    std::int64_t submit = date != nullptr ? FileTime(date) : 0;
    std::int64_t delivery = 0;
    mail.ForEachValue("Received", [&](const char* value) {
        const std::string text = Unfold(value);
        const auto semicolon = text.rfind(';');
        if (semicolon == std::string::npos)
            return true;
        if (GDateTime* received = g_mime_utils_header_decode_date(text.c_str() + semicolon + 1)) {
            delivery = FileTime(received);
            g_date_time_unref(received);
        }
        return delivery == 0;
    });
    if (delivery == 0)
        delivery = submit;
    if (submit == 0)
        submit = delivery;
    if (submit != 0)
        props.SetTime(PidTagClientSubmitTime, submit);
    if (delivery != 0) {
        props.SetTime(PidTagMessageDeliveryTime, delivery);
        props.SetTime(PidTagCreationTime, delivery);
        props.SetTime(PidTagLastModificationTime, delivery);
    }
}

// Message-ID, In-Reply-To, References and Outlook's Thread-Index.
void SetThreadHeaders(PropertyBag& props, const MimeEntity& object) {
    if (std::string id = HeaderValue(object, "Message-ID"); !id.empty())
        props.SetString(PidTagInternetMessageId, id);
    if (std::string id = HeaderValue(object, "In-Reply-To"); !id.empty())
        props.SetString(PidTagInReplyToId, id);
    if (std::string refs = HeaderValue(object, "References"); !refs.empty())
        props.SetString(PidTagInternetReferences, refs);

    // Thread-Index (Outlook's conversation header, base64 of PidTagConversationIndex).
    if (std::string index = HeaderValue(object, "Thread-Index"); !index.empty()) {
        gsize length = 0;
        guchar* decoded = g_base64_decode(index.c_str(), &length);
        if (decoded != nullptr && length >= 22)
            props.SetBinary(PidTagConversationIndex,
                            std::string(reinterpret_cast<const char*>(decoded), length));
        g_free(decoded);
    }
}

// Importance (Importance, else X-Priority), sensitivity and the read-receipt request.
void SetImportanceAndSensitivity(PropertyBag& props, const MimeEntity& object) {
    std::int32_t importance = 1;
    const std::string importanceText = Lower(HeaderValue(object, "Importance"));
    const std::string priorityText = HeaderValue(object, "X-Priority");
    if (importanceText == "high")
        importance = 2;
    else if (importanceText == "low")
        importance = 0;
    else if (!priorityText.empty() && (priorityText[0] == '1' || priorityText[0] == '2'))
        importance = 2;
    else if (!priorityText.empty() && (priorityText[0] == '4' || priorityText[0] == '5'))
        importance = 0;
    props.SetInt32(PidTagImportance, importance);
    props.SetInt32(PidTagPriority, importance - 1);
    const std::string sensitivity = Lower(HeaderValue(object, "Sensitivity"));
    props.SetInt32(PidTagSensitivity, sensitivity == "personal"               ? 1
                                      : sensitivity == "private"              ? 2
                                      : sensitivity == "company-confidential" ? 3
                                                                              : 0);
    if (!HeaderValue(object, "Disposition-Notification-To").empty())
        props.SetBool(PidTagReadReceiptRequested, true);
}

bool IsRead(const MimeEntity& object) {
    // Read state from the mbox status headers; a message without them counts as read, as mail
    // brought in from an archive is.
    bool read = true;
    const std::string status = HeaderValue(object, "Status");
    const std::string mozilla = HeaderValue(object, "X-Mozilla-Status");
    if (!mozilla.empty()) {
        read = (std::strtoul(mozilla.c_str(), nullptr, 16) & 0x0001) != 0;
    } else if (!status.empty() || object.Header("Status") != nullptr) {
        read = status.find('R') != std::string::npos;
    }
    return read;
}

// The bodies and the attachments, from a walk over the MIME tree.
void SetBodiesAndAttachments(Message& message, const MimeEntity* body, int depth) {
    PropertyBag& props = message.props;
    Importer importer{message, depth, 0};
    const BodyText text = importer.Walk(body, false, 0);
    // Empty bodies are left out: readers treat an empty stored body as a damaged value.
    const bool haveHtml = text.html && !Trim(*text.html).empty();
    const bool havePlain = text.plain && !text.plain->empty();
    if (haveHtml) {
        props.SetBinary(PidTagHtml, *text.html);
        props.SetInt32(PidTagInternetCodepage, 65001);
    }
    if (havePlain) {
        props.SetString(PidTagBody, *text.plain);
    } else if (haveHtml) {
        props.SetString(PidTagBody, HtmlToText(*text.html));
    }
}

Message ImportMail(const MimeMail& mail, std::string_view headerBlock, int depth) {
    Message message;
    PropertyBag& props = message.props;
    const MimeEntity& object = mail.Headers();
    const MimeEntity* body = mail.Body();
    // The steps in the order the properties have always been set in.
    SetMessageClass(props, body);
    SetSubject(props, mail);
    SetPeople(props, mail);
    AddRecipients(message, mail);
    SetTimes(props, mail);
    SetThreadHeaders(props, object);
    SetImportanceAndSensitivity(props, object);
    props.SetString(PidTagTransportMessageHeaders, HeaderText(headerBlock));
    std::int32_t flags = IsRead(object) ? mfRead : 0;
    SetBodiesAndAttachments(message, body, depth);
    if (!message.attachments.empty())
        flags |= mfHasAttach;
    props.SetInt32(PidTagMessageFlags, flags);
    AddOutlookMailProperties(message, mail);
    return message;
}

}  // namespace

std::string OneOffEntryId(std::string_view displayName, std::string_view address) {
    static const char kOneOffUid[16] = {'\x81', '\x2B', '\x1F', '\xA4', '\xBE', '\xA3',
                                        '\x10', '\x19', '\x9D', '\x6E', '\x00', '\xDD',
                                        '\x01', '\x0F', '\x54', '\x02'};
    std::string id(4, '\0');
    id.append(kOneOffUid, 16);
    Put16(id, 0);                // version
    Put16(id, 0x8000 | 0x0001);  // MAPI_UNICODE | no rich info
    for (std::string_view text : {displayName, std::string_view("SMTP"), address}) {
        id += Utf8ToUtf16Le(text);
        id.append(2, '\0');
    }
    return id;
}

// Reduces a name from the message to a plain file name without folders. The result may be empty,
// and AddAttachment then makes up a name.
std::string SafeAttachmentName(std::string_view name) {
    std::string text = ValidUtf8(name);
    // Both kinds of slash end a folder, whatever the platform: "C:\docs\a?.txt" becomes "a_.txt".
    const auto slash = text.find_last_of("/\\");
    if (slash != std::string::npos)
        text = text.substr(slash + 1);
    std::string out;
    for (unsigned char c : text) {
        // Bytes from 0x80 up are left alone, so characters of several bytes stay whole.
        if (c < 0x20 || c == 0x7F || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|') {
            out.push_back('_');
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out = Trim(out);
    // Dots and spaces are taken off together, since removing one may uncover the other: "a. ."
    // becomes "a".
    while (!out.empty() && (out.back() == '.' || out.back() == ' '))
        out.pop_back();
    if (out == "." || out == "..")
        out.clear();
    // At most 255 UTF-16 units, keeping the extension and never cutting a character.
    const std::size_t limit = 255;
    if (Utf8ToUtf16Le(out).size() / 2 > limit) {
        const std::string ext = Extension(out);
        // Cannot go below zero, because Extension returns at most 16 bytes. With 300 letters and
        // ".pdf" the room is 251 units, and the result has exactly 255.
        const std::size_t room = limit - Utf8ToUtf16Le(ext).size() / 2;
        const std::string_view base = std::string_view(out).substr(0, out.size() - ext.size());
        std::size_t units = 0;
        std::size_t cut = 0;
        while (cut < base.size()) {
            std::size_t next = cut + 1;
            // Steps over UTF-8 continuation bytes, so `next` is the start of the following
            // character.
            while (next < base.size() && (static_cast<unsigned char>(base[next]) & 0xC0) == 0x80)
                ++next;
            // A character of four UTF-8 bytes takes two UTF-16 units (a surrogate pair); shorter
            // ones take one.
            const std::size_t width = next - cut == 4 ? 2 : 1;
            if (units + width > room)
                break;
            units += width;
            cut = next;
        }
        out = std::string(base.substr(0, cut)) + ext;
    }
    return out;
}

namespace {

// The header block: everything up to the first empty line (all of it when there is none).
std::string_view HeaderBlockOf(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\r\n" || bytes.substr(0, 1) == "\n")
        return {};
    // One pass over the line ends: the block ends after the first one that a blank line
    // follows, "\n\n" or "\r\n\r\n". Looking for each pattern in turn read all of a message
    // that has only the other.
    for (std::size_t n = bytes.find('\n'); n != std::string_view::npos;
         n = bytes.find('\n', n + 1)) {
        const std::string_view rest = bytes.substr(n + 1);
        if (rest.starts_with('\n') || (bytes[n - 1] == '\r' && rest.starts_with("\r\n")))
            return bytes.substr(0, n + 1);
    }
    return bytes;
}

// Offset after an mbox "From " separator line, which is not part of the message.
std::size_t MessageStart(std::string_view bytes) {
    // The space matters: "From " opens an mbox separator, while "From:" is an ordinary header. A
    // separator without a line end takes up the whole input.
    if (bytes.substr(0, 5) != "From ")
        return 0;
    const auto end = bytes.find('\n');
    return end == std::string_view::npos ? bytes.size() : end + 1;
}

// One parser and one set of options per thread, made once: a parser is a large object (its
// scan buffers) and the options carry the charset list, so making them for every message of
// a mailbox costs more than many small messages take to parse.
class ParserCache {
  public:
    ParserCache() : empty_(g_mime_stream_mem_new()), options_(g_mime_parser_options_new()) {
        g_mime_parser_options_set_rfc2047_compliance_mode(options_, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(options_, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(options_, GMIME_RFC_COMPLIANCE_LOOSE);
        // Undeclared 8-bit header bytes: UTF-8 when well-formed, else the code page setting.
        const std::string codePage = AnsiCodePage();
        const char* fallback[] = {"UTF-8", codePage.c_str(), nullptr};
        g_mime_parser_options_set_fallback_charsets(options_, fallback);
        KeptConverterToUtf8(codePage);  // loaded once for all the headers that fall back to it
        parser_.reset(g_mime_parser_new_with_stream(empty_.get()));
    }
    ~ParserCache() { g_mime_parser_options_free(options_); }
    ParserCache(const ParserCache&) = delete;
    ParserCache& operator=(const ParserCache&) = delete;

    GMimeParserOptions* Options() const { return options_; }

    // The caller owns the returned message. It is null when the parser cannot make one from the
    // stream.
    GMimeMessage* Parse(GMimeStream* stream) {
        g_mime_parser_init_with_stream(parser_.get(), stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser_.get(), options_);
        // The parser lets go of the stream (an open file for ImportFile); the message keeps
        // what it needs of it.
        g_mime_parser_init_with_stream(parser_.get(), empty_.get());
        return message;
    }

  private:
    GPtr<GMimeStream> empty_;
    GMimeParserOptions* options_;
    GPtr<GMimeParser> parser_;
};

ParserCache& ThreadParser() {
    thread_local ParserCache cache;
    return cache;
}

GMimeMessage* Parse(GMimeStream* stream) {
    return ThreadParser().Parse(stream);
}

Message HeaderlessMessage(std::string_view bytes) {
    // Not even a header block: keep the bytes as the body of a message without headers.
    Message message;
    message.props.SetString(PidTagMessageClass, "IPM.Note");
    message.props.SetString(PidTagSubject, "");
    // An empty body is not stored, the same rule as in SetBodiesAndAttachments.
    if (!bytes.empty())
        message.props.SetString(PidTagBody, HeaderText(bytes));
    message.props.SetInt32(PidTagMessageFlags, mfRead);
    return message;
}

// A stream that reads bytes where they are instead of a copy of them: the import has made its
// properties before it returns, so the caller's bytes outlive every use. The parser only reads
// its stream; neither the stream nor the array frees the bytes.
class BorrowedStream {
  public:
    explicit BorrowedStream(std::string_view bytes)
        : array_(g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(bytes.data())),
                                       bytes.size())),
          stream_(g_mime_stream_mem_new_with_byte_array(array_)) {
        // Keeps the stream from freeing the array together with the borrowed bytes; the destructor
        // deals with the array itself.
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream_.get()), FALSE);
    }
    ~BorrowedStream() {
        // The stream points into the array, so it goes first. FALSE then frees the array's own
        // record but not the bytes, which are the caller's.
        stream_.reset();
        g_byte_array_free(array_, FALSE);
    }
    BorrowedStream(const BorrowedStream&) = delete;
    BorrowedStream& operator=(const BorrowedStream&) = delete;

    GMimeStream* get() const { return stream_.get(); }

  private:
    // Must stay declared before `stream_`, whose initializer uses it.
    GByteArray* array_;
    GPtr<GMimeStream> stream_;
};

}  // namespace

namespace {

// `message` without its mbox "From " line; `headerBlock` its header block, whose encoded words'
// charsets are kept loaded already.
Message ImportByParse(std::string_view message, std::string_view headerBlock) {
    const BorrowedStream stream(message);
    GPtr<GMimeMessage> gm(Parse(stream.get()));
    if (!gm)
        return HeaderlessMessage(message);
    return ImportMail(GMimeMailView(gm.get()), headerBlock, 0);
}

}  // namespace

Message ImportMessage(std::string_view bytes) {
    InitGMime();
    const std::string_view message = bytes.substr(MessageStart(bytes));
    const std::string_view headerBlock = HeaderBlockOf(message);
    KeepEncodedWordCharsets(headerBlock);
    if (const std::unique_ptr<MimeMail> quick = ReadQuickMail(message, ThreadParser().Options()))
        return ImportMail(*quick, headerBlock, 0);
    return ImportByParse(message, headerBlock);
}

bool ImportsWithoutParse(std::string_view bytes) {
    InitGMime();
    bytes.remove_prefix(MessageStart(bytes));
    return ReadQuickMail(bytes, ThreadParser().Options()) != nullptr;
}

Message ImportMessageByParse(std::string_view bytes) {
    InitGMime();
    const std::string_view message = bytes.substr(MessageStart(bytes));
    const std::string_view headerBlock = HeaderBlockOf(message);
    KeepEncodedWordCharsets(headerBlock);
    return ImportByParse(message, headerBlock);
}

namespace {

// Files up to this size are read whole and parsed from memory: the file stream seeks before
// every read, a few system calls more per message than a small message takes to parse.
constexpr off_t kWholeFileBytes = 1 << 20;

// The bytes of the open regular file `fd` of `size` bytes (fewer when it shrank meanwhile);
// closes it.
std::string ReadSmallFile(int fd, std::size_t size, const std::filesystem::path& path) {
    // A read may return less than asked for, so the loop goes on until `size` bytes are in or the
    // file ends. Bytes added to the file after its size was taken are not read.
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, because closing the file may change errno.
            const int error = errno;
            ::close(fd);
            throw StoreError("cannot read " + path.string() + ": " + std::strerror(error));
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

}  // namespace

Message ImportFile(const std::filesystem::path& path) {
    InitGMime();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StoreError("cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kWholeFileBytes)
        return ImportMessage(ReadSmallFile(fd, static_cast<std::size_t>(info.st_size), path));
    // The parser reads a larger file through a seekable stream and keeps parts as references
    // into it, so a big attachment is in memory once: decoded, in the message.
    GPtr<GMimeStream> file(g_mime_stream_fs_new(fd));
    std::string head;
    char buffer[65536];
    // Each read takes at least as much as is held already, so the look for the header's end
    // (which starts over every time) reads the bytes a few times in all, not once per read.
    while (HeaderBlockOf(std::string_view(head).substr(MessageStart(head))).size() ==
           head.size() - MessageStart(head)) {
        if (head.size() >= kMaxHeaderBlock)
            throw StoreError("the header block of " + path.string() + " does not end within " +
                             std::to_string(kMaxHeaderBlock >> 20) + " MiB");
        const std::size_t wanted = std::max(sizeof buffer, head.size());
        const std::size_t held = head.size();
        head.resize(held + wanted);
        const ssize_t n = g_mime_stream_read(file.get(), head.data() + held, wanted);
        head.resize(held + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0)
            throw StoreError("cannot read " + path.string());
        if (n == 0)
            break;
    }
    const std::size_t start = MessageStart(head);
    const std::string headerBlock(HeaderBlockOf(std::string_view(head).substr(start)));
    head.clear();
    head.shrink_to_fit();
    GPtr<GMimeStream> message(g_mime_stream_substream(file.get(), static_cast<gint64>(start), -1));
    KeepEncodedWordCharsets(headerBlock);
    GPtr<GMimeMessage> gm(Parse(message.get()));
    if (!gm) {
        std::string bytes;
        g_mime_stream_seek(message.get(), 0, GMIME_STREAM_SEEK_SET);
        ssize_t n = 0;
        while ((n = g_mime_stream_read(message.get(), buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        return HeaderlessMessage(bytes);
    }
    return ImportMail(GMimeMailView(gm.get()), headerBlock, 0);
}

}  // namespace tarnwick::store
