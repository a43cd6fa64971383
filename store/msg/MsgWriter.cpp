#include "store/msg/MsgWriter.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "store/StoreError.h"
#include "store/Text.h"
#include "store/msg/CompoundFile.h"

namespace tarnwick::store::msg {
namespace {

using namespace mapi;

constexpr PropTag kPidTagRowid = 0x30000003;
constexpr PropTag kPidTagAttachNumber = 0x0E210003;
constexpr PropTag kPidTagStoreSupportMask = 0x340D0003;
constexpr std::int32_t kStoreUnicodeOk = 0x00040000;
constexpr std::uint32_t kFlagsReadWrite = 0x2 | 0x4;

enum class Level { Top, Embedded, Child };

void Append32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Append64(std::string& out, std::uint64_t v) {
    Append32(out, static_cast<std::uint32_t>(v));
    Append32(out, static_cast<std::uint32_t>(v >> 32));
}

std::string Hex8(std::uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

std::string StreamName(PropTag tag) {
    return "__substg1.0_" + Hex8(tag);
}

std::uint32_t SizeField(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max() - 2) {
        throw StoreError("a property value is too large for a message file");
    }
    return static_cast<std::uint32_t>(size);
}

// One property: its entry in the property stream and, for variable values, its streams.
void WriteProperty(CompoundFile& file, CompoundFile::EntryId storage, PropTag tag,
                   const PropertyValue& value, std::string& entries) {
    Append32(entries, tag);
    Append32(entries, kFlagsReadWrite);
    switch (TagType(tag)) {
        case PtypInteger16:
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
            std::memcpy(&bits, &value.real, sizeof bits);
            Append64(entries, bits);
            return;
        }
        case PtypString: {
            std::string utf16 = Utf8ToUtf16Le(value.bytes);
            Append32(entries, SizeField(utf16.size()) + 2);
            Append32(entries, 0);
            file.AddStream(storage, StreamName(tag), std::move(utf16));
            return;
        }
        case PtypString8:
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

void WriteProperties(CompoundFile& file, CompoundFile::EntryId storage, const PropertyBag& props,
                     std::string header) {
    std::string stream = std::move(header);
    for (const auto& [tag, value] : props.All()) {
        if (tag == PidTagAttachDataObject) {
            continue;  // written with the embedded message's storage
        }
        WriteProperty(file, storage, tag, value, stream);
    }
    file.AddStream(storage, "__properties_version1.0", std::move(stream));
}

void WriteMessage(CompoundFile& file, CompoundFile::EntryId storage, const Message& message,
                  Level level);

void WriteAttachment(CompoundFile& file, CompoundFile::EntryId storage,
                     const Attachment& attachment, std::uint32_t number) {
    PropertyBag props = attachment.props;
    props.SetInt32(kPidTagAttachNumber, static_cast<std::int32_t>(number));
    std::string header(8, '\0');
    if (attachment.embedded) {
        props.SetInt32(PidTagAttachMethod, afEmbeddedMessage);
        props.Remove(PidTagAttachDataBinary);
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
    std::string header(8, '\0');
    Append32(header, recipients);   // next recipient id
    Append32(header, attachments);  // next attachment id
    Append32(header, recipients);
    Append32(header, attachments);
    if (level == Level::Top) {
        header.append(8, '\0');
    }
    PropertyBag props = message.props;
    props.SetInt32(kPidTagStoreSupportMask, kStoreUnicodeOk);
    WriteProperties(file, storage, props, std::move(header));

    for (std::uint32_t i = 0; i < recipients; ++i) {
        const CompoundFile::EntryId r = file.AddStorage(storage, "__recip_version1.0_#" + Hex8(i));
        PropertyBag recipient = message.recipients[i].props;
        recipient.SetInt32(kPidTagRowid, static_cast<std::int32_t>(i));
        WriteProperties(file, r, recipient, std::string(8, '\0'));
    }
    for (std::uint32_t i = 0; i < attachments; ++i) {
        const CompoundFile::EntryId a = file.AddStorage(storage, "__attach_version1.0_#" + Hex8(i));
        WriteAttachment(file, a, message.attachments[i], i);
    }
}

}  // namespace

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
