// A PST written here (folders, a message with recipients, attachments and an embedded
// message), damaged by the input: each 5 bytes are a little-endian offset (taken modulo the
// file's size) and the byte to put there; a last short record cuts the file at its offset.
// Dumping the tree, the store, the folder and the message must throw StoreError or succeed,
// never read out of bounds or crash.

#include <cstdint>
#include <sstream>
#include <string>

#include "store/StoreError.h"
#include "store/pst/PstDump.h"
#include "store/pst/PstWriter.h"

namespace {

using namespace tarnwick::store;

mapi::Message Sample(const std::string& subject) {
    mapi::Message m;
    m.props.SetString(mapi::PidTagSubject, subject);
    m.props.SetString(mapi::PidTagBody, "body of " + subject);
    m.props.SetTime(mapi::PidTagClientSubmitTime, mapi::FileTimeFromUnix(1700000000));
    m.props.SetMulti(0x8000101F, {"one", "two"});
    mapi::Recipient r;
    r.props.SetInt32(mapi::PidTagRecipientType, mapi::MAPI_TO);
    r.props.SetString(mapi::PidTagDisplayName, "Bob");
    r.props.SetString(mapi::PidTagEmailAddress, "bob@example.com");
    m.recipients.push_back(r);
    mapi::Attachment a;
    a.props.SetString(mapi::PidTagAttachLongFilename, "a.bin");
    a.props.SetBinary(mapi::PidTagAttachDataBinary, std::string(300, 'x'));
    m.attachments.push_back(std::move(a));
    return m;
}

const std::string& Pristine() {
    static const std::string bytes = [] {
        pst::MemorySink sink;
        pst::PstWriter writer(sink, pst::PstOptions{"Fuzz", pst::kCryptNone});
        mapi::Message outer = Sample("outer");
        mapi::Attachment embedded;
        embedded.embedded = std::make_unique<mapi::Message>(Sample("inner"));
        outer.attachments.push_back(std::move(embedded));
        writer.AddMessage(writer.CreateFolder(writer.TopOfPersonalFolders(), "Inbox"), outer);
        writer.Finish();
        return std::string(sink.Bytes());
    }();
    return bytes;
}

void Dump(std::string_view bytes, std::string_view path) {
    std::ostringstream out;
    try {
        if (path.empty())
            pst::DumpFolderTree(bytes, out);
        else
            pst::DumpObject(bytes, path, out);
    } catch (const StoreError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes = Pristine();
    std::size_t at = 0;
    for (; at + 5 <= size; at += 5) {
        const std::uint32_t offset = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(data[at + 3]) << 24);
        bytes[offset % bytes.size()] = static_cast<char>(data[at + 4]);
    }
    if (size - at >= 4) {
        const std::uint32_t cut = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
                                  (static_cast<std::uint32_t>(data[at + 3]) << 24);
        bytes.resize(cut % (bytes.size() + 1));
    }
    for (std::string_view path :
         {"", "#store", "Top of Personal Folders/Inbox", "Top of Personal Folders/Inbox/#1"})
        Dump(bytes, path);
    return 0;
}
