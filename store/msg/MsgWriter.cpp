/*
 * Turns a Message into the bytes of a message file by mapping its object tree onto storages and
 * streams of a CompoundFile. WriteMessage writes the message's properties, then one storage for
 * each recipient and attachment, and WriteAttachment calls it again for an embedded message. For
 * each object an Overlay lays the computed values over the object's own bag, and WriteProperties
 * turns the result into one property stream plus separate streams for variable values. The source
 * message is only read, and unsupported or oversized values end the work with a StoreError.
 */
#include "store/msg/MsgWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "store/StoreError.h"
#include "base/Unicode.h"
#include "store/msg/CompoundFile.h"

namespace tarnwick::store::msg {
namespace {

using namespace mapi;

// A tag holds the property id in its high 16 bits and the value type in its low 16: 0x0FF60102 is
// id 0x0FF6 with the binary type 0x0102.
constexpr PropTag kPidTagRowid = 0x30000003;
constexpr PropTag kPidTagInstanceKey = 0x0FF60102;
constexpr PropTag kPidTagRecipientEntryId = 0x5FF70102;
constexpr PropTag kPidTagRecipientTrackStatus = 0x5FFF0003;
constexpr PropTag kPidTagAttachNumber = 0x0E210003;
constexpr PropTag kPidTagStoreSupportMask = 0x340D0003;
constexpr PropTag kPidTagAccess = 0x0FF40003;
constexpr PropTag kPidTagAccessLevel = 0x0FF70003;
constexpr std::int32_t kAccessReadWrite = 0x1 | 0x2;  // MAPI_ACCESS_MODIFY | MAPI_ACCESS_READ
constexpr std::int32_t kAccessLevelModify = 1;
constexpr std::int32_t kMapiAttach = 7;  // PidTagObjectType of an attachment
constexpr std::int32_t kStoreUnicodeOk = 0x00040000;
constexpr std::uint32_t kFlagsReadWrite = 0x2 | 0x4;

// The level matters for the header of a message's property stream: Top makes it 32 bytes long,
// Embedded 24.
enum class Level { Top, Embedded, Child };

void Append32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Append64(std::string& out, std::uint64_t v) {
    Append32(out, static_cast<std::uint32_t>(v));
    Append32(out, static_cast<std::uint32_t>(v >> 32));
}

// Eight digits and the terminator fill the buffer. The zero padding gives names a fixed length, so
// 0x0037001F becomes "0037001F".
std::string Hex8(std::uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// These names have 20 characters, and 29 with the index suffix of a multiple value, which stays
// within the 31 that CompoundFile accepts.
std::string StreamName(PropTag tag) {
    return "__substg1.0_" + Hex8(tag);
}

// The margin of 2 lets callers add the size of a terminator without wrapping around 32 bits.
std::uint32_t SizeField(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max() - 2) {
        throw StoreError("a property value is too large for a message file");
    }
    return static_cast<std::uint32_t>(size);
}

// One property: its entry in the property stream and, for variable values, its streams.
void WriteProperty(CompoundFile& file, CompoundFile::EntryId storage, PropTag tag,
                   const PropertyValue& value, std::string& entries) {
    // Each entry is 16 bytes: tag, flags and 8 bytes of value. Shorter values must be padded to 8,
    // or the entries after them would be read from the wrong place.
    Append32(entries, tag);
    Append32(entries, kFlagsReadWrite);
    switch (TagType(tag)) {
        case PtypInteger16:
            // The mask drops the sign extension: -1 is stored as 0x0000FFFF.
            Append32(entries, static_cast<std::uint32_t>(value.integer) & 0xFFFF);
            Append32(entries, 0);
            return;
        case PtypInteger32:
        case PtypBoolean:
        case PtypErrorCode:
            Append32(entries, static_cast<std::uint32_t>(value.integer));
            Append32(entries, 0);
            return;
        case PtypInteger64:
        case PtypTime:
            Append64(entries, static_cast<std::uint64_t>(value.integer));
            return;
        case PtypFloating64: {
            std::uint64_t bits = 0;
            // Copies the bit pattern of the double; a cast would convert the number to an integer
            // instead.
            std::memcpy(&bits, &value.real, sizeof bits);
            Append64(entries, bits);
            return;
        }
        case PtypString: {
            std::string utf16 = Utf8ToUtf16Le(value.bytes);
            // The size counts a terminator that the stream itself does not contain: "Hi" gives a
            // stream of 4 bytes and a size of 6.
            Append32(entries, SizeField(utf16.size()) + 2);
            Append32(entries, 0);
            file.AddStream(storage, StreamName(tag), std::move(utf16));
            return;
        }
        case PtypString8:
            // As for Unicode strings, but the terminator that is counted and not stored is one
            // byte.
            Append32(entries, SizeField(value.bytes.size()) + 1);
            Append32(entries, 0);
            file.AddStream(storage, StreamName(tag), value.bytes);
            return;
        case PtypBinary:
        case PtypGuid:
            Append32(entries, SizeField(value.bytes.size()));
            Append32(entries, 0);
            file.AddStream(storage, StreamName(tag), value.bytes);
            return;
        case PtypMultipleString:
        case PtypMultipleBinary: {
            // [MS-OXMSG] 2.1.4.2: lengths in one stream (strings: 4 bytes with the terminator
            // counted; binaries: 4 bytes of length and 4 reserved), the values in their own.
            const bool strings = TagType(tag) == PtypMultipleString;
            std::string lengths;
            // Unlike a single string, each string here is stored with its terminator. "a" and "bc"
            // give streams of 4 and 6 bytes, ending in -00000000 and -00000001, and a lengths
            // stream of 8 bytes; two binaries would need 16.
            for (std::size_t i = 0; i < value.values.size(); ++i) {
                std::string bytes = strings ? Utf8ToUtf16Le(value.values[i]) + std::string(2, '\0')
                                            : value.values[i];
                Append32(lengths, SizeField(bytes.size()));
                if (!strings)
                    Append32(lengths, 0);
                file.AddStream(storage, StreamName(tag) + "-" + Hex8(static_cast<std::uint32_t>(i)),
                               std::move(bytes));
            }
            Append32(entries, SizeField(lengths.size()));
            Append32(entries, 0);
            file.AddStream(storage, StreamName(tag), std::move(lengths));
            return;
        }
        default:
            throw StoreError("a property of type " + Hex8(TagType(tag)) +
                             " cannot be stored in a message file");
    }
}

// An object's own properties with the values the writer adds or replaces laid over them, so
// that large values (bodies, attachment data) are never copied to complete an object.
class Overlay {
  public:
    explicit Overlay(const PropertyBag& own) : own_(own) {}

    void SetInt32(PropTag tag, std::int32_t v) { extra_.SetInt32(tag, v); }
    void SetBool(PropTag tag, bool v) { extra_.SetBool(tag, v); }
    void SetTime(PropTag tag, std::int64_t v) { extra_.SetTime(tag, v); }
    void SetString(PropTag tag, std::string v) { extra_.SetString(tag, std::move(v)); }
    void SetBinary(PropTag tag, std::string v) { extra_.SetBinary(tag, std::move(v)); }
    // Drops an added value and hides the object's own one. Setting the tag again afterwards makes
    // it visible, because added values are looked up first and are not checked against removed_.
    void Remove(PropTag tag) {
        extra_.Remove(tag);
        removed_.insert(tag);
    }

    bool Has(PropTag tag) const { return Find(tag) != nullptr; }
    // The fallback applies only when the tag is absent; a stored 0 is returned as 0.
    std::int64_t Integer(PropTag tag, std::int64_t fallback = 0) const {
        const PropertyValue* v = Find(tag);
        return v ? v->integer : fallback;
    }
    // The view points into the stored value, so copy it before changing that property.
    std::string_view Bytes(PropTag tag) const {
        const PropertyValue* v = Find(tag);
        return v ? std::string_view(v->bytes) : std::string_view();
    }

    // Every value in tag order; an added value hides the own value of the same property id.
    std::map<PropTag, const PropertyValue*> Merged() const {
        std::map<PropTag, const PropertyValue*> all;
        std::set<std::uint16_t> replaced;
        // Added values go first so that their ids are known when the own values are filtered.
        // Replacement goes by id, so an added 0x0E210003 hides an own value of id 0x0E21 whatever
        // its type, and the file does not describe one property twice. Removal goes by the full
        // tag.
        for (const auto& [tag, value] : extra_.All()) {
            all[tag] = &value;
            replaced.insert(TagId(tag));
        }
        for (const auto& [tag, value] : own_.All()) {
            if (replaced.count(TagId(tag)) == 0 && removed_.count(tag) == 0)
                all[tag] = &value;
        }
        return all;
    }

  private:
    const PropertyValue* Find(PropTag tag) const {
        if (const PropertyValue* v = extra_.Find(tag))
            return v;
        return removed_.count(tag) != 0 ? nullptr : own_.Find(tag);
    }

    // Held by reference, so the bag must outlive the Overlay. The pointers from Merged lead into
    // this bag and extra_, and are good only while both stay unchanged.
    const PropertyBag& own_;
    PropertyBag extra_;
    std::set<PropTag> removed_;
};

// The header comes first and the entries follow in tag order, while WriteProperty adds the value
// streams to the same storage. Call it once per storage: a second call would repeat a stream name,
// which AddStream rejects.
void WriteProperties(CompoundFile& file, CompoundFile::EntryId storage, const Overlay& props,
                     std::string header) {
    std::string stream = std::move(header);
    for (const auto& [tag, value] : props.Merged()) {
        if (tag == PidTagAttachDataObject) {
            continue;  // written with the embedded message's storage
        }
        WriteProperty(file, storage, tag, *value, stream);
    }
    file.AddStream(storage, "__properties_version1.0", std::move(stream));
}

void WriteMessage(CompoundFile& file, CompoundFile::EntryId storage, const Message& message,
                  Level level);

std::uint64_t ValueBytes(const PropertyBag& props) {
    std::uint64_t total = 0;
    for (const auto& [tag, value] : props.All()) {
        // An estimate of the stored size: 16 bytes for the entry plus the data. Strings are held
        // as UTF-8 and written as UTF-16, so their length is doubled: "Hello" counts 16 + 10 = 26.
        // For non-ASCII text this can exceed the real size.
        total += 16 + value.bytes.size() * (TagType(tag) == PtypString ? 2 : 1);
        for (const std::string& v : value.values)
            total += v.size();
    }
    return total;
}

// Follows embedded messages to any depth, but counts only the objects' own values, not those an
// Overlay adds.
std::uint64_t MessageValueBytes(const Message& message) {
    std::uint64_t total = ValueBytes(message.props);
    for (const Recipient& r : message.recipients)
        total += ValueBytes(r.props);
    for (const Attachment& a : message.attachments) {
        total += ValueBytes(a.props) + (a.embedded ? MessageValueBytes(*a.embedded) : 0);
    }
    return total;
}

// 16 bytes that stay the same for the same message, so that writing a message twice gives the
// same file (FNV-1a over the values that identify it, twice with different seeds).
std::string MessageSearchKey(const Overlay& props) {
    std::string key;
    // Each seed yields 8 bytes of the key. An absent text adds nothing to the hash and an absent
    // submit time counts as 0.
    for (std::uint64_t seed : {0xCBF29CE484222325ULL, 0x84222325CBF29CE4ULL}) {
        std::uint64_t h = seed;
        for (PropTag tag :
             {PidTagInternetMessageId, PidTagSubject, PidTagTransportMessageHeaders}) {
            // Reading the bytes as unsigned keeps the key the same on platforms where char is
            // signed.
            for (unsigned char c : props.Bytes(tag))
                h = (h ^ c) * 0x100000001B3ULL;
        }
        h ^= static_cast<std::uint64_t>(props.Integer(PidTagClientSubmitTime));
        h *= 0x100000001B3ULL;
        // Taking the bytes by shifting, low byte first, makes the key independent of the host's
        // byte order.
        for (int i = 0; i < 8; ++i)
            key.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
    }
    return key;
}

// The message's own values and what a store adds when it keeps a received message: the same
// values the PST writer adds, and the few more Outlook writes into every message file.
void CompleteMessageProps(const Message& message, Overlay& props) {
    // Flags start from 0 when the message has none. The attachment flag follows the actual list,
    // whatever the stored flags say.
    std::int32_t flags = static_cast<std::int32_t>(props.Integer(PidTagMessageFlags));
    flags &= ~mfUnsent;  // an unsent message would open as a draft
    flags = message.attachments.empty() ? (flags & ~mfHasAttach) : (flags | mfHasAttach);
    props.SetInt32(PidTagMessageFlags, flags);
    if (!props.Has(PidTagMessageClass))
        props.SetString(PidTagMessageClass, "IPM.Note");
    if (!props.Has(PidTagMessageStatus))
        props.SetInt32(PidTagMessageStatus, 0);
    // The submit time stands in only when the delivery time is absent. A result of 0 means no time
    // is known, and then no creation or modification time is added.
    const std::int64_t time =
        props.Integer(PidTagMessageDeliveryTime, props.Integer(PidTagClientSubmitTime, 0));
    if (time != 0 && !props.Has(PidTagCreationTime))
        props.SetTime(PidTagCreationTime, time);
    if (time != 0 && !props.Has(PidTagLastModificationTime)) {
        props.SetTime(PidTagLastModificationTime, time);
    }
    if (!props.Has(PidTagSearchKey))
        props.SetBinary(PidTagSearchKey, MessageSearchKey(props));
    if (!props.Has(PidTagNormalizedSubject) && props.Has(PidTagSubject)) {
        std::string_view subject = props.Bytes(PidTagSubject);
        const std::string_view prefix = props.Bytes(PidTagSubjectPrefix);
        // Subject "RE: Hello" with prefix "RE: " becomes "Hello". An absent prefix is an empty
        // view, which matches and removes nothing, and a prefix that does not match leaves the
        // subject whole.
        if (subject.substr(0, prefix.size()) == prefix)
            subject.remove_prefix(prefix.size());
        props.SetString(PidTagNormalizedSubject, std::string(subject));
    }
    // The cap at 0x7FFFFFFF keeps the cast to a signed 32-bit value from turning a huge size
    // negative.
    props.SetInt32(PidTagMessageSize, static_cast<std::int32_t>(std::min<std::uint64_t>(
                                          MessageValueBytes(message) + 64, 0x7FFFFFFF)));
    // These three are set without asking Has, so they replace whatever the message carries.
    props.SetInt32(kPidTagStoreSupportMask, kStoreUnicodeOk);
    props.SetInt32(kPidTagAccess, kAccessReadWrite);
    props.SetInt32(kPidTagAccessLevel, kAccessLevelModify);
}

void WriteAttachment(CompoundFile& file, CompoundFile::EntryId storage,
                     const Attachment& attachment, std::uint32_t number, std::int64_t time) {
    Overlay props(attachment.props);
    props.SetInt32(kPidTagAttachNumber, static_cast<std::int32_t>(number));
    // What Outlook writes into every attachment object of its message files.
    props.SetInt32(PidTagObjectType, kMapiAttach);
    props.SetInt32(kPidTagAccess, kAccessReadWrite);
    props.SetInt32(kPidTagAccessLevel, kAccessLevelModify);
    props.SetInt32(kPidTagStoreSupportMask, kStoreUnicodeOk);
    // From here on, defaults are added only where the attachment has no value of its own.
    if (!props.Has(PidTagAttachFlags))
        props.SetInt32(PidTagAttachFlags, 0);
    if (!props.Has(PidTagAttachmentHidden))
        props.SetBool(PidTagAttachmentHidden, false);
    if (time != 0 && !props.Has(PidTagCreationTime))
        props.SetTime(PidTagCreationTime, time);
    if (time != 0 && !props.Has(PidTagLastModificationTime)) {
        props.SetTime(PidTagLastModificationTime, time);
    }
    if (!props.Has(PidTagAttachMethod))
        props.SetInt32(PidTagAttachMethod, afByValue);
    if (!props.Has(PidTagRenderingPosition))
        props.SetInt32(PidTagRenderingPosition, -1);
    const std::uint64_t size = ValueBytes(attachment.props) +
                               (attachment.embedded ? MessageValueBytes(*attachment.embedded) : 0);
    props.SetInt32(PidTagAttachSize,
                   static_cast<std::int32_t>(std::min<std::uint64_t>(size, 0x7FFFFFFF)));
    // An embedded message's data object has no value that WriteProperty could store, so its
    // 16-byte entry is built by hand below and travels with the header. WriteProperties skips that
    // tag, which keeps the entry from appearing twice.
    std::string header(8, '\0');
    if (attachment.embedded) {
        // The nested message decides the method, over any value set above or stored in the
        // attachment. The byte data is removed so that the attachment does not carry both forms of
        // content.
        props.SetInt32(PidTagAttachMethod, afEmbeddedMessage);
        props.Remove(PidTagAttachDataBinary);
        // The storage has to exist before WriteMessage can add to it, since entries are accepted
        // only below a storage. It takes the name that a value stream of this tag would have.
        const CompoundFile::EntryId inner =
            file.AddStorage(storage, StreamName(PidTagAttachDataObject));
        WriteMessage(file, inner, *attachment.embedded, Level::Embedded);
        Append32(header, PidTagAttachDataObject);
        Append32(header, kFlagsReadWrite);
        Append32(header, 0xFFFFFFFF);
        Append32(header, 0);
    }
    WriteProperties(file, storage, props, std::move(header));
}

void WriteMessage(CompoundFile& file, CompoundFile::EntryId storage, const Message& message,
                  Level level) {
    const auto recipients = static_cast<std::uint32_t>(message.recipients.size());
    const auto attachments = static_cast<std::uint32_t>(message.attachments.size());
    // Eight zero bytes and four counters make 24 bytes. Recipients and attachments are numbered
    // from 0, so the next free id equals the count: three recipients use 0 to 2 and the next is 3.
    std::string header(8, '\0');
    Append32(header, recipients);   // next recipient id
    Append32(header, attachments);  // next attachment id
    Append32(header, recipients);
    Append32(header, attachments);
    if (level == Level::Top) {
        header.append(8, '\0');
    }
    Overlay props(message.props);
    CompleteMessageProps(message, props);
    WriteProperties(file, storage, props, std::move(header));

    for (std::uint32_t i = 0; i < recipients; ++i) {
        const CompoundFile::EntryId r = file.AddStorage(storage, "__recip_version1.0_#" + Hex8(i));
        Overlay recipient(message.recipients[i].props);
        recipient.SetInt32(kPidTagRowid, static_cast<std::int32_t>(i));
        // As Outlook writes recipient rows: an instance key, the entry id once more under
        // PidTagRecipientEntryId, and no tracking status.
        std::string key;
        // The key is the row number plus one as 4 bytes, low byte first: the first recipient gets
        // 01 00 00 00. This keeps keys distinct within the message.
        Append32(key, i + 1);
        recipient.SetBinary(kPidTagInstanceKey, key);
        if (recipient.Has(PidTagEntryId) && !recipient.Has(kPidTagRecipientEntryId)) {
            // The explicit std::string copies the entry id out of the view before the overlay is
            // changed.
            recipient.SetBinary(kPidTagRecipientEntryId,
                                std::string(recipient.Bytes(PidTagEntryId)));
        }
        if (!recipient.Has(kPidTagRecipientTrackStatus)) {
            recipient.SetInt32(kPidTagRecipientTrackStatus, 0);
        }
        // A recipient's header is just 8 zero bytes, with no counters, because nothing is nested
        // below it.
        WriteProperties(file, r, recipient, std::string(8, '\0'));
    }
    for (std::uint32_t i = 0; i < attachments; ++i) {
        const CompoundFile::EntryId a = file.AddStorage(storage, "__attach_version1.0_#" + Hex8(i));
        // The time follows the same rule as in CompleteMessageProps, so an attachment without
        // times of its own gets those the message would get.
        WriteAttachment(file, a, message.attachments[i], i,
                        message.props.Integer(PidTagMessageDeliveryTime,
                                              message.props.Integer(PidTagClientSubmitTime, 0)));
    }
}

}  // namespace

// The message itself lives in the root storage. The storage for named properties is added once, at
// the root and not in embedded messages; its three streams are empty, so they take directory
// entries but no sectors. Bytes must come last, since it writes only the entries added before it.
std::string MsgFileBytes(const Message& message) {
    CompoundFile file;
    WriteMessage(file, CompoundFile::kRoot, message, Level::Top);
    const CompoundFile::EntryId names = file.AddStorage(CompoundFile::kRoot, "__nameid_version1.0");
    file.AddStream(names, StreamName(PidTagNameidStreamGuid), {});
    file.AddStream(names, StreamName(PidTagNameidStreamEntry), {});
    file.AddStream(names, StreamName(PidTagNameidStreamString), {});
    return file.Bytes();
}

}  // namespace tarnwick::store::msg
