#include "store/import/OutlookMailProperties.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tarnwick::store {

using namespace mapi;

namespace {

// Outlook's locale for mail that says nothing of its own: English (United States).
constexpr std::int32_t kDefaultLocale = 1033;
constexpr std::int32_t kCodePageUtf8 = 65001, kCodePageUsAscii = 20127, kCodePageLatin1 = 1252;
// PidTagAccessLevel: the user may change the message (1 = modify).
constexpr std::int32_t kAccessModify = 1;
// PidTagTrustSender: 1 marks mail that came in over the wire rather than one the user wrote.
constexpr std::int32_t kTrustedSender = 1;
constexpr int kMaxMimeDepth = 32;

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Windows code page of a MIME charset name; 0 when it is not one we know.
std::int32_t CodePageOfCharset(std::string_view charset) {
    static const std::map<std::string, std::int32_t> pages = {
        {"us-ascii", 20127},    {"ascii", 20127},        {"utf-8", 65001},
        {"iso-8859-1", 28591},  {"latin1", 28591},       {"iso-8859-2", 28592},
        {"iso-8859-3", 28593},  {"iso-8859-4", 28594},   {"iso-8859-5", 28595},
        {"iso-8859-6", 28596},  {"iso-8859-7", 28597},   {"iso-8859-8", 28598},
        {"iso-8859-9", 28599},  {"iso-8859-13", 28603},  {"iso-8859-15", 28605},
        {"windows-1250", 1250}, {"windows-1251", 1251},  {"windows-1252", 1252},
        {"windows-1253", 1253}, {"windows-1254", 1254},  {"windows-1255", 1255},
        {"windows-1256", 1256}, {"windows-1257", 1257},  {"windows-1258", 1258},
        {"koi8-r", 20866},      {"koi8-u", 21866},       {"shift_jis", 932},
        {"iso-2022-jp", 50220}, {"euc-jp", 51932},       {"gb2312", 936},
        {"gbk", 936},           {"gb18030", 54936},      {"big5", 950},
        {"euc-kr", 51949},      {"ks_c_5601-1987", 949}, {"windows-874", 874},
        {"tis-620", 874}};
    const auto it = pages.find(Lower(charset));
    return it == pages.end() ? 0 : it->second;
}

// The ANSI code page Windows pairs with an Internet code page: what PidTagMessageCodepage
// holds, 1252 for the Latin and Unicode ones.
std::int32_t AnsiCodePage(std::int32_t internet) {
    switch (internet) {
        case 28592:
            return 1250;
        case 28595:
        case 20866:
        case 21866:
            return 1251;
        case 28597:
            return 1253;
        case 28599:
            return 1254;
        case 28598:
            return 1255;
        case 28596:
            return 1256;
        case 28594:
        case 28603:
            return 1257;
        case 50220:
        case 51932:
            return 932;
        case 51949:
            return 949;
        case 54936:
            return 936;
        default:
            return internet == 874 || internet == 932 || internet == 936 || internet == 949 ||
                           internet == 950 || (internet >= 1250 && internet <= 1258)
                       ? internet
                       : kCodePageLatin1;
    }
}

// The charset of the first text part of the body (attachments and inner messages aside), or
// empty when it declares none.
std::string BodyCharset(const MimeEntity* entity, int depth) {
    if (entity == nullptr || depth > kMaxMimeDepth)
        return {};
    if (entity->kind() == MimeEntity::Kind::Multipart) {
        const int count = entity->ChildCount();
        for (int i = 0; i < count; ++i) {
            const std::string charset = BodyCharset(entity->Child(i), depth + 1);
            if (!charset.empty())
                return charset;
        }
        return {};
    }
    if (!entity->IsTextPart())
        return {};
    if (entity->DispositionIsAttachment())
        return {};
    const char* charset = entity->ContentTypeParameter("charset");
    return charset != nullptr ? std::string(charset) : std::string("us-ascii");
}

void SetCodePages(PropertyBag& props, const MimeMail& mail) {
    // The HTML body is stored as UTF-8, and its code page must say so; a plain body keeps the
    // code page of the charset it came in, so that a reply goes out in the same one.
    std::int32_t internet = static_cast<std::int32_t>(props.Integer(PidTagInternetCodepage));
    if (internet == 0) {
        const std::string charset = BodyCharset(mail.Body(), 0);
        internet = charset.empty() ? kCodePageUsAscii : CodePageOfCharset(charset);
        if (internet == 0)
            internet = kCodePageUtf8;
        props.SetInt32(PidTagInternetCodepage, internet);
    }
    if (!props.Has(PidTagMessageCodepage))
        props.SetInt32(PidTagMessageCodepage, AnsiCodePage(internet));
}

std::string HeaderOf(const MimeMail& mail, const char* name) {
    const char* value = mail.Headers().Header(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The first <...> of a header, or the whole value trimmed.
std::string FirstId(const std::string& value) {
    const auto open = value.find('<');
    const auto close = value.find('>', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos)
        return value.substr(open, close - open + 1);
    const auto begin = value.find_first_not_of(" \t\r\n");
    const auto end = value.find_last_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : value.substr(begin, end - begin + 1);
}

// 16 bytes that stand for a conversation: MD5 of the id of the mail that began it, so that
// every reply that names that mail gets the same ones.
std::string ConversationGuid(const std::string& root) {
    GChecksum* md5 = g_checksum_new(G_CHECKSUM_MD5);
    g_checksum_update(md5, reinterpret_cast<const guchar*>(root.data()),
                      static_cast<gssize>(root.size()));
    guint8 digest[16];
    gsize length = sizeof digest;
    g_checksum_get_digest(md5, digest, &length);
    g_checksum_free(md5);
    digest[6] = static_cast<guint8>((digest[6] & 0x0F) | 0x30);  // a name-based GUID
    digest[8] = static_cast<guint8>((digest[8] & 0x3F) | 0x80);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// [MS-OXOMSG] 2.2.1.3: a 22-byte header of 0x01, five bytes of the time (big-endian, the
// FILETIME less its low 16 bits; its top byte is the 0x01 for any date of this era) and the
// conversation's GUID.
void SetConversationIndex(PropertyBag& props, const MimeMail& mail) {
    if (props.Has(PidTagConversationIndex))
        return;  // from the mail's own Thread-Index
    std::string root = FirstId(HeaderOf(mail, "References"));
    if (root.empty())
        root = FirstId(HeaderOf(mail, "In-Reply-To"));
    if (root.empty())
        root = FirstId(HeaderOf(mail, "Message-ID"));
    if (root.empty()) {
        // No id to go by: the mail stands alone, known by its date, author and subject.
        root = HeaderOf(mail, "Date") + "\n" + HeaderOf(mail, "From") + "\n" +
               std::string(props.Bytes(PidTagSubject));
    }
    const auto time = static_cast<std::uint64_t>(
        props.Integer(PidTagClientSubmitTime, props.Integer(PidTagMessageDeliveryTime)));
    std::string index(1, '\x01');
    for (int shift = 56; shift >= 24; shift -= 8)
        index.push_back(static_cast<char>((time >> (shift - 8)) & 0xFF));
    index += ConversationGuid(root);
    props.SetBinary(PidTagConversationIndex, index);
}

void SetPeopleExtras(PropertyBag& props) {
    // Who made and last changed the message: its author, with the author's entry id.
    if (props.Has(PidTagSenderName) && !props.Has(PidTagCreatorName)) {
        props.SetString(PidTagCreatorName, std::string(props.Bytes(PidTagSenderName)));
        props.SetString(PidTagLastModifierName, std::string(props.Bytes(PidTagSenderName)));
    }
    if (props.Has(PidTagSenderEntryId) && !props.Has(PidTagCreatorEntryId)) {
        props.SetBinary(PidTagCreatorEntryId, std::string(props.Bytes(PidTagSenderEntryId)));
        props.SetBinary(PidTagLastModifierEntryId, std::string(props.Bytes(PidTagSenderEntryId)));
    }
    // For an SMTP sender Outlook's simple display name is the address itself.
    if (props.Has(PidTagSenderSmtpAddress)) {
        props.SetInt32(PidTagSenderFlags, 0);
        props.SetString(PidTagSenderSimpleDisplayName,
                        std::string(props.Bytes(PidTagSenderSmtpAddress)));
    }
    if (props.Has(PidTagSentRepresentingSmtpAddress)) {
        props.SetInt32(PidTagSentRepresentingFlags, 0);
        props.SetString(PidTagSentRepresentingSimpleDisplayName,
                        std::string(props.Bytes(PidTagSentRepresentingSmtpAddress)));
    }
}

// "NAME~1.EXT" names made from long names: the second of the same stem becomes ~2, and so on,
// as a Windows folder numbers them, so that no two attachments of a message share one.
void MakeShortNamesUnique(Message& message) {
    std::set<std::string> taken;
    for (const Attachment& attachment : message.attachments) {
        const std::string name(attachment.props.Bytes(PidTagAttachFilename));
        if (name.find('~') == std::string::npos)
            taken.insert(name);
    }
    for (Attachment& attachment : message.attachments) {
        const std::string name(attachment.props.Bytes(PidTagAttachFilename));
        const auto tilde = name.find('~');
        if (tilde == std::string::npos)
            continue;
        const auto dot = name.find('.', tilde);
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
        const std::string stem = name.substr(0, tilde);
        std::string unique = name;
        for (int n = 1; n < 1000000 && taken.count(unique) != 0; ++n) {
            const std::string number = std::to_string(n);
            // Stem, "~" and number stay within eight characters.
            unique = stem.substr(0, std::min(stem.size(), 7 - number.size())) + "~" + number + ext;
        }
        taken.insert(unique);
        attachment.props.SetString(PidTagAttachFilename, unique);
    }
}

}  // namespace

void AddOutlookMailProperties(Message& message, const MimeMail& mail) {
    PropertyBag& props = message.props;
    if (!props.Has(PidTagSubjectPrefix))
        props.SetString(PidTagSubjectPrefix, "");
    if (!props.Has(PidTagNormalizedSubject))
        props.SetString(PidTagNormalizedSubject, std::string(props.Bytes(PidTagConversationTopic)));
    SetCodePages(props, mail);
    if (!props.Has(PidTagMessageLocaleId))
        props.SetInt32(PidTagMessageLocaleId, kDefaultLocale);
    SetConversationIndex(props, mail);
    // The conversation is told by the GUID of the index, not by the subject.
    props.SetBool(PidTagConversationIndexTracking, true);
    // There is no RTF body to be in step with the others.
    props.SetBool(PidTagRtfInSync, false);
    SetPeopleExtras(props);
    props.SetInt32(PidTagAccessLevel, kAccessModify);
    props.SetInt32(PidTagTrustSender, kTrustedSender);
    MakeShortNamesUnique(message);
}

}  // namespace tarnwick::store
