/*
 * Turns a message's property bags into display text and leaves the message itself unchanged.
 * DisplayFieldsOf drives the rest and picks sender, time and recipient addresses through chains of
 * fallbacks. An empty string property counts the same as a missing one there, because
 * PropertyBag::Bytes gives an empty view for both. Apart from constant name tables there is no
 * shared state.
 */
#include "store/mapi/DisplayFields.h"

#include <cstdio>
#include <ctime>

namespace tarnwick::store::mapi {
namespace {

// An address that only repeats the name is shown once. With both empty the result is empty, which
// DisplayFieldsOf uses as the sign to try the next sender.
std::string Person(std::string_view name, std::string_view address) {
    if (name.empty() || name == address)
        return std::string(address);
    if (address.empty())
        return std::string(name);
    return std::string(name) + " <" + std::string(address) + ">";
}

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty())
            out += "; ";
        out += p;
    }
    return out;
}

bool EndsWithMsg(const std::string& name) {
    // For a shorter name size() - 4 would wrap around and substr would throw.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    // Folds ASCII letters by hand, so the locale plays no part: "Plan.MSG" matches.
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".msg";
}

}  // namespace

std::string AttachmentName(const Attachment& attachment) {
    std::string name;
    for (PropTag tag : {PidTagAttachLongFilename, PidTagAttachFilename, PidTagDisplayName}) {
        name = std::string(attachment.props.Bytes(tag));
        if (!name.empty())
            break;
    }
    // The subject and then a fixed text fill in before the suffix is added, so an embedded message
    // never ends up named just ".msg" for want of a name. Other attachments may return an empty
    // name.
    if (attachment.embedded) {
        if (name.empty())
            name = std::string(attachment.embedded->props.Bytes(PidTagSubject));
        if (name.empty())
            name = "Attached message";
        if (!EndsWithMsg(name))
            name += ".msg";
    }
    return name;
}

std::string FormatSentTime(std::int64_t filetime) {
    static const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
    static const char* kMonths[] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};
    // The inverse of FileTimeFromUnix, dropping fractions of a second: 116444736000000000 /
    // 10000000 is 11644473600, which gives Unix time 0, Thursday, January 1, 1970 12:00 AM.
    const std::time_t seconds = static_cast<std::time_t>(filetime / 10000000LL - 11644473600LL);
    std::tm tm{};
    if (gmtime_r(&seconds, &tm) == nullptr)
        return {};
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char text[96];
    std::snprintf(text, sizeof text, "%s, %s %d, %d %d:%02d %s (UTC)", kDays[tm.tm_wday],
                  kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, hour12, tm.tm_min,
                  tm.tm_hour < 12 ? "AM" : "PM");
    return text;
}

DisplayFields DisplayFieldsOf(const Message& message) {
    const PropertyBag& p = message.props;
    DisplayFields fields;
    std::string_view address = p.Bytes(PidTagSenderSmtpAddress);
    if (address.empty())
        address = p.Bytes(PidTagSenderEmailAddress);
    fields.from = Person(p.Bytes(PidTagSenderName), address);
    if (fields.from.empty()) {
        fields.from = Person(p.Bytes(PidTagSentRepresentingName),
                             p.Bytes(PidTagSentRepresentingEmailAddress));
    }
    // The delivery time stands in only when the submit time property is absent; 0 means no time.
    const std::int64_t time =
        p.Integer(PidTagClientSubmitTime, p.Integer(PidTagMessageDeliveryTime, 0));
    if (time != 0)
        fields.sent = FormatSentTime(time);
    std::vector<std::string> to, cc;
    for (const Recipient& r : message.recipients) {
        std::string_view smtp = r.props.Bytes(PidTagSmtpAddress);
        if (smtp.empty())
            smtp = r.props.Bytes(PidTagEmailAddress);
        const std::string person = Person(r.props.Bytes(PidTagDisplayName), smtp);
        // A recipient row without a type counts as To; Bcc rows go into neither list.
        const std::int64_t type = r.props.Integer(PidTagRecipientType, MAPI_TO);
        if (type == MAPI_TO)
            to.push_back(person);
        if (type == MAPI_CC)
            cc.push_back(person);
    }
    fields.to = Join(to);
    fields.cc = Join(cc);
    fields.subject = std::string(p.Bytes(PidTagSubject));
    for (const Attachment& a : message.attachments) {
        fields.attachmentNames.push_back(AttachmentName(a));
    }
    return fields;
}

}  // namespace tarnwick::store::mapi
