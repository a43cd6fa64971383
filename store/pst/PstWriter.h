#pragma once
// A new Unicode PST written once from start to end: the store, its mandatory nodes, folders
// below "Top of Personal Folders" and messages as they arrive. Each message is written to the
// file when it is added; what stays in memory per message is its node entry and its row of
// the folder's contents table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/mapi/Message.h"
#include "store/pst/LtpWriter.h"
#include "store/pst/NdbWriter.h"
#include "store/pst/Sink.h"

namespace tarnwick::store::pst {

struct PstOptions {
    std::string displayName = "Personal Folders";
    // Permutative encoding is Outlook's default ("compressible encryption"); every reader
    // supports it.
    std::uint8_t cryptMethod = kCryptPermute;
};

class PstWriter {
  public:
    using FolderId = std::uint32_t;

    explicit PstWriter(Sink& sink, PstOptions options = {});
    ~PstWriter();
    PstWriter(const PstWriter&) = delete;
    PstWriter& operator=(const PstWriter&) = delete;

    // "Top of Personal Folders": where folders the user sees belong.
    FolderId TopOfPersonalFolders() const { return kNidIpmSubtree; }
    FolderId DeletedItems() const { return kNidDeletedItems; }
    FolderId CreateFolder(FolderId parent, const std::string& name,
                          const std::string& containerClass = "IPF.Note");
    void AddMessage(FolderId folder, const mapi::Message& message);
    // Writes folders, tables, B-trees, maps and header, then commits the sink.
    void Finish();

    std::uint64_t BytesWritten() const { return ndb_.BytesWritten(); }

  private:
    struct Folder;
    Folder& FolderAt(FolderId id);
    Folder& AddFolder(std::uint32_t nid, std::uint32_t parent, const std::string& name,
                      const std::string& containerClass);
    // The properties a message was written with: its own, and what the writer added or
    // replaced (`list` points into both), for its contents-table row.
    struct WrittenProperties {
        mapi::PropertyBag extra;
        PropertyList list;
    };
    // Writes the message PC with its tables and attachments.
    std::uint64_t WriteMessageObject(const mapi::Message& message, SubnodeList& subnodes,
                                     WrittenProperties& written, bool embedded = false);
    void AddChangeProperties(const mapi::PropertyBag& own, mapi::PropertyBag& extra);
    void WriteFolder(Folder& folder);
    void WriteEmptyTable(std::uint32_t nid, const std::vector<mapi::PropTag>& columns);
    void WriteStore();
    std::string EntryId(std::uint32_t nid) const;

    NdbWriter ndb_;
    PstOptions options_;
    std::string storeUid_;
    // The GUID of the store's replica, in its version history and in every source key.
    std::string replicaGuid_;
    std::uint64_t changeCounter_ = 0;
    std::uint32_t rowVersion_ = 0;
    std::uint32_t subnodeIndex_ = 0x400;  // shared by the subnodes of the message being written
    std::vector<std::unique_ptr<Folder>> folders_;
    bool finished_ = false;
};

// Columns Outlook writes in its template tables ([MS-PST] 2.4.4.4.1, 2.4.4.5.1, 2.4.4.6.1,
// 2.4.8.6.2.1, 2.4.5.3.1, 2.4.6.1.1), checked against Outlook-made files.
const std::vector<mapi::PropTag>& HierarchyTableColumns();
const std::vector<mapi::PropTag>& ContentsTableColumns();
const std::vector<mapi::PropTag>& AssocContentsTableColumns();
const std::vector<mapi::PropTag>& SearchContentsTableColumns();
const std::vector<mapi::PropTag>& RecipientTableColumns();
const std::vector<mapi::PropTag>& AttachmentTableColumns();

}  // namespace tarnwick::store::pst
