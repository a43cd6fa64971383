/*
 * Builds a complete PST in one pass on top of NdbWriter. Folders are records in memory, each with
 * an open contents table; a message is written to the sink when it is added, and its property list
 * then becomes a row of its folder's table. Folder objects, their tables, the store object, the
 * name map and the search and template nodes wait for Finish, which writes them in that order and
 * then closes the node database. Row versions, change counters and subnode indexes come from
 * counters in the PstWriter, so the order of calls decides the numbers in the file.
 */
#include "store/pst/PstWriter.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "base/Unicode.h"
#include "store/StoreError.h"
#include "store/pst/Crc.h"
#include "store/pst/OutlookNodes.h"

namespace tarnwick::store::pst {

using namespace mapi;

// Used for each folder's own hierarchy table and for the template table at the end, so a change
// here keeps both alike. The rows come from Folder::props, which WriteFolder fills.
const std::vector<PropTag>& HierarchyTableColumns() {
    static const std::vector<PropTag> columns = {
        PidTagReplItemid,     PidTagReplChangenum,  PidTagReplVersionhistory, PidTagReplFlags,
        PidTagDisplayName,    PidTagContentCount,   PidTagContentUnreadCount, PidTagSubfolders,
        PidTagContainerClass, PidTagPstHiddenCount, PidTagPstHiddenUnread,    PidTagLtpRowId,
        PidTagLtpRowVer};
    return columns;
}

// AddFolder opens a folder's contents table with these columns, and WriteStore writes the matching
// template. Rows are taken from a message's merged property list, so a column gets its value from
// the message itself or from what WriteMessageObject adds.
const std::vector<PropTag>& ContentsTableColumns() {
    static const std::vector<PropTag> columns = {PidTagImportance,
                                                 PidTagMessageClass,
                                                 PidTagSensitivity,
                                                 PidTagSubject,
                                                 PidTagClientSubmitTime,
                                                 PidTagSentRepresentingName,
                                                 PidTagMessageToMe,
                                                 PidTagMessageCcMe,
                                                 PidTagConversationTopic,
                                                 PidTagConversationIndex,
                                                 PidTagDisplayCc,
                                                 PidTagDisplayTo,
                                                 PidTagMessageDeliveryTime,
                                                 PidTagMessageFlags,
                                                 PidTagMessageSize,
                                                 PidTagMessageStatus,
                                                 PidTagReplItemid,
                                                 PidTagReplChangenum,
                                                 PidTagReplVersionhistory,
                                                 PidTagReplFlags,
                                                 PidTagReplCopiedfromVersionhistory,
                                                 PidTagReplCopiedfromItemid,
                                                 PidTagItemTemporaryFlags,
                                                 PidTagLastModificationTime,
                                                 PidTagConversationId,
                                                 PidTagSecureSubmitFlags,
                                                 PidTagLtpRowId,
                                                 PidTagLtpRowVer};
    return columns;
}

// Each folder gets an empty table with these columns; no rows are ever added to it here.
const std::vector<PropTag>& AssocContentsTableColumns() {
    static const std::vector<PropTag> columns = {PidTagMessageClass,
                                                 PidTagMessageFlags,
                                                 PidTagMessageStatus,
                                                 PidTagDisplayName,
                                                 PidTagLtpRowId,
                                                 PidTagLtpRowVer,
                                                 PidTagOfflineAddressBookName,
                                                 PidTagSendOutlookRecallReport,
                                                 PidTagOfflineAddressBookTruncatedProperties,
                                                 PidTagMapiFormComposeCommand,
                                                 PidTagViewDescriptorFlags,
                                                 PidTagViewDescriptorLinkTo,
                                                 PidTagViewDescriptorViewFolder,
                                                 PidTagViewDescriptorName,
                                                 PidTagViewDescriptorVersion};
    return columns;
}

// Shared by the contents table of the spam search folder and the search template, both written
// without rows.
const std::vector<PropTag>& SearchContentsTableColumns() {
    static const std::vector<PropTag> columns = {PidTagImportance,
                                                 PidTagMessageClass,
                                                 PidTagSensitivity,
                                                 PidTagMessageFlags,
                                                 PidTagMessageStatus,
                                                 PidTagSubject,
                                                 PidTagSentRepresentingName,
                                                 PidTagMessageToMe,
                                                 PidTagMessageCcMe,
                                                 PidTagDisplayCc,
                                                 PidTagDisplayTo,
                                                 PidTagParentDisplay,
                                                 PidTagMessageDeliveryTime,
                                                 PidTagMessageSize,
                                                 PidTagExchangeRemoteHeader,
                                                 PidTagLastModificationTime,
                                                 PidTagLtpParentNid,
                                                 PidTagLtpRowId,
                                                 PidTagLtpRowVer};
    return columns;
}

// The template node uses exactly this list, while the tables inside messages use the longer one
// from RecipientColumns.
const std::vector<PropTag>& RecipientTableColumns() {
    static const std::vector<PropTag> columns = {PidTagRecipientType,
                                                 PidTagResponsibility,
                                                 PidTagRecordKey,
                                                 PidTagObjectType,
                                                 PidTagEntryId,
                                                 PidTagDisplayName,
                                                 PidTagAddressType,
                                                 PidTagEmailAddress,
                                                 PidTagSearchKey,
                                                 PidTagDisplayType,
                                                 PidTagAddressBookDisplayNamePrintable,
                                                 PidTagSendRichInfo,
                                                 PidTagLtpRowId,
                                                 PidTagLtpRowVer};
    return columns;
}

// WriteMessageObject walks this list to build a row: it copies PidTagAttachFilename as a string
// and any other column as a 32-bit integer. A new column of another type needs its own branch
// there.
const std::vector<PropTag>& AttachmentTableColumns() {
    static const std::vector<PropTag> columns = {PidTagAttachSize,   PidTagAttachFilename,
                                                 PidTagAttachMethod, PidTagRenderingPosition,
                                                 PidTagLtpRowId,     PidTagLtpRowVer};
    return columns;
}

namespace {

// Recipient rows carry what Outlook adds beside the template columns.
std::vector<PropTag> RecipientColumns() {
    // A copy, so that the seven added columns do not reach the shared static list and through it
    // the template.
    std::vector<PropTag> columns = RecipientTableColumns();
    columns.insert(columns.end(), {PidTagSmtpAddress, PidTagRecipientFlags, PidTagRecipientOrder,
                                   PidTagInstanceKey, PidTagRowid, PidTagTransmittableDisplayName,
                                   PidTagRecipientEntryId});
    return columns;
}

// What a recipient row adds to the recipient's properties, as Outlook stores it: numbered
// from 0 in PidTagRowid, the same number as the 4-byte PidTagInstanceKey, and the name and
// entry id repeated in their transmittable forms.
PropertyBag RecipientRowExtra(const PropertyBag& recipient, std::uint32_t index) {
    // Only the additions are returned; the caller merges them over the recipient's own properties.
    // The third recipient, index 2, gets PidTagRowid 2 and the same number as a 4-byte key.
    PropertyBag extra;
    extra.SetInt32(PidTagRowid, static_cast<std::int32_t>(index));
    std::string key;
    Put32(key, index);
    extra.SetBinary(PidTagInstanceKey, key);
    // A transmittable name or entry id the recipient already has is kept, and with nothing to copy
    // from the property stays absent.
    if (!recipient.Has(PidTagTransmittableDisplayName) && recipient.Has(PidTagDisplayName))
        extra.SetString(PidTagTransmittableDisplayName,
                        std::string(recipient.Bytes(PidTagDisplayName)));
    if (!recipient.Has(PidTagRecipientEntryId) && recipient.Has(PidTagEntryId))
        extra.SetBinary(PidTagRecipientEntryId, std::string(recipient.Bytes(PidTagEntryId)));
    return extra;
}

// PidTagReplVersionhistory of the store: one entry (version 1) for the store's own replica.
std::string VersionHistory(const std::string& replica) {
    // With a 16-byte replica GUID the value is 24 bytes: count 1, the GUID, version 1.
    std::string out;
    Put32(out, 1);
    out += replica;
    Put32(out, 1);
    return out;
}

// The six bytes of a change counter, big-endian ([MS-OXCFXICS] 2.2.2.1 GLOBCNT).
std::string GlobalCounter(std::uint64_t counter) {
    // The shifts run 40, 32 and so on to 0, so counter 0x0102 gives 00 00 00 00 01 02. Bits above
    // the 48th are dropped.
    std::string out;
    for (int shift = 40; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((counter >> shift) & 0xFF));
    return out;
}

// The current time as a FILETIME in whole seconds; any fraction is cut off before the conversion.
std::int64_t NowFileTime() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return FileTimeFromUnix(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// One engine, seeded at the first call, serves all later calls, so successive keys are successive
// draws. Each byte is the low byte of one draw.
std::string RandomBytes(std::size_t count) {
    static std::mt19937_64 engine{std::random_device{}()};
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<char>(engine() & 0xFF));
    return out;
}

// Approximate size of a set of properties as Outlook reports it (PidTagMessageSize).
std::uint64_t PropertyBytes(const PropertyBag& props) {
    // Fixed-size values count 8 bytes each whatever their width, and strings count twice their
    // stored length, as for UTF-16. An integer and the subject "Hello" give 8 + 10 = 18. Multiple
    // values are added item by item, also doubled.
    std::uint64_t size = 0;
    for (const auto& [tag, value] : props.All()) {
        const std::size_t fixed = FixedSize(TagType(tag));
        if (fixed != 0) {
            size += 8;
        } else if (TagType(tag) == PtypString) {
            size += 2 * value.bytes.size();
        } else {
            size += value.bytes.size();
            for (const std::string& item : value.values)
                size += 2 * item.size();
        }
    }
    return size;
}

// The sum over the message, its recipients and its attachments, going down into embedded messages.
// It sees only the caller's properties, not those added while writing.
std::uint64_t MessageBytes(const Message& message) {
    std::uint64_t size = PropertyBytes(message.props);
    for (const Recipient& recipient : message.recipients)
        size += PropertyBytes(recipient.props);
    for (const Attachment& attachment : message.attachments) {
        size += PropertyBytes(attachment.props);
        if (attachment.embedded)
            size += MessageBytes(*attachment.embedded);
    }
    return size;
}

// Attachments as Outlook numbers and stamps them: PidTagAttachNumber from 0, a record key of
// their own, the message's times, and access level 0 (they change with their message).
void AddAttachmentProperties(const PropertyBag& own, const PropertyBag& message,
                             std::int32_t number, PropertyBag& extra) {
    // The number is set even when the attachment brings one, because it must follow the position
    // in this message; the properties below are added only when missing.
    extra.SetInt32(PidTagAttachNumber, number);
    if (!own.Has(PidTagRecordKey))
        extra.SetBinary(PidTagRecordKey, RandomBytes(16));
    // A message without times of its own gets them from its delivery or submit time.
    const std::int64_t fallback = message.Integer(
        PidTagMessageDeliveryTime, message.Integer(PidTagClientSubmitTime, NowFileTime()));
    // Each missing time is taken first from the message's property of the same tag. A message with
    // only a delivery time therefore gives that time to both properties of the attachment.
    for (PropTag time : {PidTagCreationTime, PidTagLastModificationTime}) {
        if (!own.Has(time))
            extra.SetTime(time, message.Integer(time, fallback));
    }
    if (!own.Has(PidTagAccessLevel))
        extra.SetInt32(PidTagAccessLevel, 0);
}

}  // namespace

// One folder while the PST is being built. The root is the one folder whose parent is itself. The
// contents table stays open from AddFolder until WriteFolder writes and releases it; count and
// unread grow with each added message.
struct PstWriter::Folder {
    std::uint32_t nid;
    std::uint32_t parent;
    std::string name;
    std::string containerClass;
    std::vector<std::uint32_t> children;
    std::unique_ptr<TableWriter> contents;
    std::int32_t count = 0;
    std::int32_t unread = 0;
    PropertyBag props;  // filled when written, for the parent's hierarchy row
};

PstWriter::PstWriter(Sink& sink, PstOptions options)
    : ndb_(sink, options.cryptMethod),
      options_(std::move(options)),
      storeUid_(RandomBytes(16)),
      replicaGuid_(RandomBytes(16)) {
    // Parents come before children, since AddFolder looks the parent up and throws when it is not
    // there yet.
    AddFolder(kNidRootFolder, kNidRootFolder, "", "");
    AddFolder(kNidIpmSubtree, kNidRootFolder, "Top of Personal Folders", "");
    AddFolder(kNidSearchRoot, kNidRootFolder, "Search Root", "");
    AddFolder(kNidCommonViews, kNidRootFolder, "IPM_COMMON_VIEWS", "");
    // Outlook's own empty store gives Deleted Items no container class.
    AddFolder(kNidDeletedItems, kNidIpmSubtree, "Deleted Items", "")
        .props.SetString(PidTagComment, "Deleted Items folder");
    // The built-in folders hold the low folder indexes; new folders come after them.
    ndb_.ReserveNid(kNidCommonViews);
    // This folder is not in folders_ and its node is only written in WriteStore, so its index has
    // to be held back before CreateFolder can ask for new ones.
    ndb_.ReserveNid(kNidSpamSearchFolder);
}

// Defined here because destroying the owned Folder objects needs the complete type, which only
// this source file has.
PstWriter::~PstWriter() = default;

// Registers a folder in memory and opens its contents table; its own node is written by
// WriteFolder. The returned reference stays good when folders_ grows, because each Folder is held
// by its own unique_ptr.
PstWriter::Folder& PstWriter::AddFolder(std::uint32_t nid, std::uint32_t parent,
                                        const std::string& name,
                                        const std::string& containerClass) {
    auto folder = std::make_unique<Folder>();
    folder->nid = nid;
    folder->parent = parent;
    folder->name = name;
    folder->containerClass = containerClass;
    folder->contents = std::make_unique<TableWriter>(ndb_, ContentsTableColumns());
    // The root must not become its own child: it is not in folders_ yet, so the lookup would
    // throw, and WriteFolder would otherwise descend into it without end.
    if (parent != nid)
        FolderAt(parent).children.push_back(nid);
    folders_.push_back(std::move(folder));
    return *folders_.back();
}

// A linear search by node id, run for each added message and each created folder. An unknown id is
// a caller's error and throws.
PstWriter::Folder& PstWriter::FolderAt(FolderId id) {
    for (auto& folder : folders_) {
        if (folder->nid == id)
            return *folder;
    }
    throw StoreError("internal error: no folder " + std::to_string(id) + " in the PST");
}

PstWriter::FolderId PstWriter::CreateFolder(FolderId parent, const std::string& name,
                                            const std::string& containerClass) {
    // Called only for its check: an unknown parent throws before a node id is used up.
    FolderAt(parent);
    // Folder indexes stay below the first message index, which keeps every message node after
    // every other node in the index.
    if (folders_.size() >= 60000)
        throw StoreError("a PST written here holds at most 60,000 folders");
    // The limit above counts the five folders made by the constructor, so 59,995 can be created
    // here.
    return AddFolder(ndb_.NewNid(kNidTypeNormalFolder), parent, ValidUtf8(name), containerClass)
        .nid;
}

std::string PstWriter::EntryId(std::uint32_t nid) const {
    // Four zero flag bytes, the 16-byte store UID and the node id make 24 bytes. The UID is the
    // same one WriteStore puts in PidTagRecordKey, which ties the entry ids to this store.
    std::string id(4, '\0');
    id += storeUid_;
    Put32(id, nid);
    return id;
}

// A message of the store is an item of its replica ([MS-OXCFXICS] 2.2.1.2): a source key and a
// change key of the replica's GUID and a counter of this file, and a predecessor change list
// holding that one change (a size byte, then the change key).
void PstWriter::AddChangeProperties(const PropertyBag& own, PropertyBag& extra) {
    // A message that brings its own source key keeps its identity: none of the three properties is
    // added and the counter does not move.
    if (own.Has(PidTagSourceKey))
        return;
    // The counter is raised before use, so the first message gets 1. The key is 16 + 6 = 22 bytes,
    // which makes the size byte of the change list 22 and the list 23 bytes long.
    const std::string key = replicaGuid_ + GlobalCounter(++changeCounter_);
    extra.SetBinary(PidTagSourceKey, key);
    extra.SetBinary(PidTagChangeKey, key);
    extra.SetBinary(PidTagPredecessorChangeList,
                    std::string(1, static_cast<char>(key.size())) + key);
}

std::uint64_t PstWriter::WriteMessageObject(const Message& message, SubnodeList& subnodes,
                                            WrittenProperties& written, bool embedded) {
    // Recipients: always a table, even an empty one (strict readers require it).
    {
        // subnodeIndex_ is handed to every table and subnode list of a message, embedded messages
        // included, so that they all draw from one run of indexes.
        TableWriter table(ndb_, RecipientColumns(), &subnodeIndex_);
        std::uint32_t rowId = 0;
        for (const Recipient& recipient : message.recipients) {
            const PropertyBag extra = RecipientRowExtra(recipient.props, rowId);
            table.AddRow(rowId, ++rowVersion_, MergeProperties(recipient.props, extra));
            ++rowId;
        }
        // The table has its own subnode list, whose tree hangs below the table's entry. The
        // message's list gets only the table itself.
        SubnodeList tableSubnodes(&subnodeIndex_);
        const std::uint64_t bid = table.Write(tableSubnodes);
        subnodes.entries.push_back(
            {kNidRecipientTemplate, bid, ndb_.WriteSubnodeTree(tableSubnodes.entries)});
    }
    // Unlike the recipient table, the attachment table is left out when there is nothing to list.
    if (!message.attachments.empty()) {
        TableWriter table(ndb_, AttachmentTableColumns(), &subnodeIndex_);
        std::int32_t number = 0;
        for (const Attachment& attachment : message.attachments) {
            // This id names the attachment's subnode and is also its row id in the attachment
            // table; a reader goes from the row to the object by it.
            const std::uint32_t nid = subnodes.NewNid(kNidTypeAttachment);
            SubnodeList attachmentSubnodes(&subnodeIndex_);
            // What the writer adds or replaces; the attachment's own bytes are never copied.
            PropertyBag extra;
            std::vector<PropTag> removed;
            std::uint64_t size = PropertyBytes(attachment.props);
            // The embedded message is written before the attachment's property context, because
            // that context stores the message's node id and size.
            if (attachment.embedded) {
                WrittenProperties embeddedProps;
                SubnodeList embeddedSubnodes(&subnodeIndex_);
                const std::uint32_t embeddedNid = attachmentSubnodes.NewNid(kNidTypeNormalMessage);
                // This call recurses for attachments nested deeper. The last argument keeps change
                // keys off the embedded message, which is not an item of the store in its own
                // right.
                const std::uint64_t bid =
                    WriteMessageObject(*attachment.embedded, embeddedSubnodes, embeddedProps, true);
                attachmentSubnodes.entries.push_back(
                    {embeddedNid, bid, ndb_.WriteSubnodeTree(embeddedSubnodes.entries)});
                // The object reference gives the size the embedded message itself reports.
                const auto embeddedSize = static_cast<std::uint64_t>(
                    FindProperty(embeddedProps.list, PidTagMessageSize)->integer);
                // Eight bytes: the node id of the embedded message, then its size.
                std::string object;
                Put32(object, embeddedNid);
                Put32(object, static_cast<std::uint32_t>(
                                  std::min<std::uint64_t>(embeddedSize, 0xFFFFFFFF)));
                // Data as an object replaces data as bytes, so any binary value the caller gave is
                // left out of the merged list, and the method is set whatever it was before.
                removed.push_back(PidTagAttachDataBinary);
                extra.SetBinary(PidTagAttachDataObject, object);
                extra.SetInt32(PidTagAttachMethod, afEmbeddedMessage);
                size += embeddedSize;
            } else if (!attachment.props.Has(PidTagAttachMethod)) {
                extra.SetInt32(PidTagAttachMethod, afByValue);
            }
            // The property is a signed 32-bit integer, so a larger sum is stored as 0x7FFFFFFF
            // instead of turning negative.
            extra.SetInt32(PidTagAttachSize,
                           static_cast<std::int32_t>(std::min<std::uint64_t>(size, 0x7FFFFFFF)));
            if (!attachment.props.Has(PidTagRenderingPosition))
                extra.SetInt32(PidTagRenderingPosition, -1);
            AddAttachmentProperties(attachment.props, message.props, number++, extra);
            const PropertyList props = MergeProperties(attachment.props, extra, removed);
            // The context may add entries to attachmentSubnodes for values it stores outside its
            // heap, so the subnode tree is written only after it.
            const std::uint64_t bid = WritePropertyContext(ndb_, props, attachmentSubnodes);
            subnodes.entries.push_back(
                {nid, bid, ndb_.WriteSubnodeTree(attachmentSubnodes.entries)});
            // The row is filled from the merged list, not from the caller's bag, so that it agrees
            // with the attachment object on size, method and rendering position. Properties that
            // are absent are left out of the row.
            PropertyBag attachmentRow;
            for (PropTag tag : AttachmentTableColumns()) {
                if (const PropertyValue* value = FindProperty(props, tag)) {
                    if (tag == PidTagAttachFilename)
                        attachmentRow.SetString(tag, value->bytes);
                    else
                        attachmentRow.SetInt32(tag, static_cast<std::int32_t>(value->integer));
                }
            }
            table.AddRow(nid, ++rowVersion_, attachmentRow);
        }
        SubnodeList tableSubnodes(&subnodeIndex_);
        const std::uint64_t bid = table.Write(tableSubnodes);
        subnodes.entries.push_back(
            {kNidAttachmentTemplate, bid, ndb_.WriteSubnodeTree(tableSubnodes.entries)});
    }

    const PropertyBag& own = message.props;
    PropertyBag& extra = written.extra;
    std::int32_t flags = static_cast<std::int32_t>(own.Integer(PidTagMessageFlags));
    flags &= ~mfUnsent;  // an unsent message would become a draft
    // The attachment flag follows the actual list, not what the caller claims. Flags 0x9 (read and
    // unsent) on a message with one attachment become 0x1 and then 0x11.
    flags = message.attachments.empty() ? (flags & ~mfHasAttach) : (flags | mfHasAttach);
    extra.SetInt32(PidTagMessageFlags, flags);
    if (!own.Has(PidTagMessageClass))
        extra.SetString(PidTagMessageClass, "IPM.Note");
    if (!own.Has(PidTagMessageStatus))
        extra.SetInt32(PidTagMessageStatus, 0);
    // Delivery time first, then submit time, then the present; a time the message already has is
    // not touched.
    const std::int64_t fallbackTime =
        own.Integer(PidTagMessageDeliveryTime, own.Integer(PidTagClientSubmitTime, NowFileTime()));
    if (!own.Has(PidTagCreationTime))
        extra.SetTime(PidTagCreationTime, fallbackTime);
    if (!own.Has(PidTagLastModificationTime))
        extra.SetTime(PidTagLastModificationTime, fallbackTime);
    if (!own.Has(PidTagSearchKey))
        extra.SetBinary(PidTagSearchKey, RandomBytes(16));
    // Only messages that are items of the store get keys from the change counter.
    if (!embedded)
        AddChangeProperties(own, extra);
    if (!own.Has(PidTagAccessLevel))
        extra.SetInt32(PidTagAccessLevel, 1);  // the user may change it
    // Replaces any size the caller gave. Properties that sum to 1,000 bytes are reported as 1,064,
    // and the limit keeps the value a positive 32-bit integer.
    extra.SetInt32(PidTagMessageSize, static_cast<std::int32_t>(std::min<std::uint64_t>(
                                          MessageBytes(message) + 64, 0x7FFFFFFF)));
    // The list and the additions go back to the caller through written, because AddMessage builds
    // the contents row from them and an enclosing attachment reads the size.
    written.list = MergeProperties(own, extra);
    return WritePropertyContext(ndb_, written.list, subnodes);
}

void PstWriter::AddMessage(FolderId folderId, const Message& message) {
    // Finish writes and releases the contents tables, so there is no row to add after it.
    if (finished_)
        throw StoreError("internal error: a message added to a finished PST");
    Folder& folder = FolderAt(folderId);
    const std::uint32_t nid = ndb_.NewNid(kNidTypeNormalMessage);
    // Subnode ids need to differ only within one message, so the run of indexes starts again for
    // each.
    subnodeIndex_ = 0x400;
    SubnodeList subnodes(&subnodeIndex_);
    WrittenProperties written;
    const std::uint64_t bid = WriteMessageObject(message, subnodes, written);
    // The subnode tree can be written only now, when the recipient table, the attachments and the
    // property context have all put their entries in the list. The folder becomes the parent of
    // the node.
    ndb_.AddNode(nid, bid, ndb_.WriteSubnodeTree(subnodes.entries), folder.nid);
    // The contents-table row: the same values as the message for every column.
    folder.contents->AddRow(nid, ++rowVersion_, written.list);
    ++folder.count;
    // The flags are read as written, after WriteMessageObject has adjusted them; it sets them for
    // every message, so the lookup finds them. A message without the read bit counts as unread.
    if ((FindProperty(written.list, PidTagMessageFlags)->integer & mfRead) == 0)
        ++folder.unread;
}

// A table with columns but no rows, as a node of its own with parent 0.
void PstWriter::WriteEmptyTable(std::uint32_t nid, const std::vector<PropTag>& columns) {
    TableWriter table(ndb_, columns);
    SubnodeList subnodes;
    const std::uint64_t bid = table.Write(subnodes);
    ndb_.AddNode(nid, bid, ndb_.WriteSubnodeTree(subnodes.entries), 0);
}

void PstWriter::WriteFolder(Folder& folder) {
    // Children first: the hierarchy row copies the child's properties.
    for (std::uint32_t child : folder.children)
        WriteFolder(FolderAt(child));
    // The bag may already hold something, such as the comment the constructor gives Deleted Items,
    // so values are added to it and it is not built anew.
    PropertyBag& props = folder.props;
    props.SetString(PidTagDisplayName, folder.name);
    props.SetInt32(PidTagContentCount, folder.count);
    props.SetInt32(PidTagContentUnreadCount, folder.unread);
    // Comes from the children created here, so the root and the top folder, which have built-in
    // children, report subfolders from the start.
    props.SetBool(PidTagSubfolders, !folder.children.empty());
    if (!folder.containerClass.empty())
        props.SetString(PidTagContainerClass, folder.containerClass);
    SubnodeList pcSubnodes;
    const std::uint64_t pc = WritePropertyContext(ndb_, props, pcSubnodes);
    ndb_.AddNode(folder.nid, pc, ndb_.WriteSubnodeTree(pcSubnodes.entries), folder.parent);

    // The low five bits of a node id are its type and the rest its index; a folder and its tables
    // share the index. The root folder 0x122 gives base 0x120 and the tables 0x12D, 0x12E and
    // 0x12F.
    const std::uint32_t base = folder.nid & ~0x1FU;
    TableWriter hierarchy(ndb_, HierarchyTableColumns());
    for (std::uint32_t child : folder.children) {
        hierarchy.AddRow(child, ++rowVersion_, FolderAt(child).props);
    }
    // The spam search folder has no Folder record, so its row is put in by hand. The four values
    // must match those WriteStore gives the folder's own node.
    if (folder.nid == kNidRootFolder) {
        PropertyBag spam;
        spam.SetString(PidTagDisplayName, "SPAM Search Folder 2");
        spam.SetInt32(PidTagContentCount, 0);
        spam.SetInt32(PidTagContentUnreadCount, 0);
        spam.SetBool(PidTagSubfolders, false);
        hierarchy.AddRow(kNidSpamSearchFolder, ++rowVersion_, spam);
    }
    SubnodeList subnodes;
    std::uint64_t bid = hierarchy.Write(subnodes);
    ndb_.AddNode(base | kNidTypeHierarchyTable, bid, ndb_.WriteSubnodeTree(subnodes.entries), 0);
    bid = folder.contents->Write(subnodes);
    ndb_.AddNode(base | kNidTypeContentsTable, bid, ndb_.WriteSubnodeTree(subnodes.entries), 0);
    // The table is done, so its memory is freed before the next folder is written; for a large
    // store this keeps the peak down.
    folder.contents.reset();
    WriteEmptyTable(base | kNidTypeAssocContentsTable, AssocContentsTableColumns());
}

void PstWriter::WriteStore() {
    PropertyBag store;
    store.SetBinary(PidTagRecordKey, storeUid_);
    store.SetString(PidTagDisplayName, options_.displayName);
    store.SetBinary(PidTagIpmSubTreeEntryId, EntryId(kNidIpmSubtree));
    store.SetBinary(PidTagIpmWastebasketEntryId, EntryId(kNidDeletedItems));
    store.SetBinary(PidTagFinderEntryId, EntryId(kNidSearchRoot));
    store.SetBinary(PidTagCommonViewsEntryId, EntryId(kNidCommonViews));
    // One bit for each of the four entry ids set above: subtree 0x1, wastebasket 0x8, common views
    // 0x40 and finder 0x80, together 0xC9. An entry id added or removed needs its bit changed too.
    store.SetInt32(PidTagValidFolderMask, 0x1 | 0x8 | 0x40 | 0x80);
    store.SetInt32(PidTagReplFlags, 0);
    // Zero means that the store has no password.
    store.SetInt32(PidTagPstPassword, 0);
    store.SetBool(PidTagPstLrNoRestrictions, true);
    // The same GUID begins the source keys made in AddChangeProperties, so the messages belong to
    // the replica named here.
    store.SetBinary(PidTagReplVersionhistory, VersionHistory(replicaGuid_));
    // The version marker of the newest Outlook files.
    store.SetInt32(PidTagLatestPstEnsure, 0x000E0011);
    SubnodeList subnodes;
    ndb_.AddNode(kNidMessageStore, WritePropertyContext(ndb_, store, subnodes),
                 ndb_.WriteSubnodeTree(subnodes.entries), 0);

    // Name-to-id map: Outlook pre-registers names; readers (libpff) refuse a map without
    // entries, so the one name every Internet message may use is registered:
    // "content-class" in PS_INTERNET_HEADERS, as NPID 0x8000.
    PropertyBag names;
    // Must equal the divisor used for the bucket's tag below, or a reader would look for the name
    // in another bucket.
    names.SetInt32(PidTagNameidBucketCount, 251);
    // The length is given because the literal holds zero bytes, at the first of which the string
    // would otherwise end.
    const std::string guid("\x86\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    names.SetBinary(PidTagNameidStreamGuid, guid);
    const std::string name = Utf8ToUtf16Le("content-class");
    // A length, the UTF-16 text and padding to a multiple of four: 4 + 26 = 30 bytes for these 13
    // characters, filled up to 32. The length counts the text alone.
    std::string strings;
    Put32(strings, static_cast<std::uint32_t>(name.size()));
    strings += name;
    strings.resize(AlignUp(strings.size(), 4), '\0');
    names.SetBinary(PidTagNameidStreamString, strings);
    // Indexes 1 and 2 stand for the predefined property sets, so the GUID stream starts at 3.
    // Shifted left with the low bit set for a string name, this gives 7.
    const std::uint16_t guidAndKind = (3 << 1) | 1;  // first GUID of the stream, string name
    std::string entry;
    Put32(entry, 0);  // offset of the name in the string stream
    Put16(entry, guidAndKind);
    Put16(entry, 0);  // NPID 0x8000 + 0
    names.SetBinary(PidTagNameidStreamEntry, entry);
    // The CRC covers the UTF-16 bytes without length or padding. The bucket entry repeats the
    // stream entry with this hash in place of the string offset.
    const std::uint32_t hash = Crc(name);
    std::string bucketEntry;
    Put32(bucketEntry, hash);
    Put16(bucketEntry, guidAndKind);
    Put16(bucketEntry, 0);
    names.SetBinary(
        MakeTag(static_cast<std::uint16_t>(0x1000 + (hash ^ guidAndKind) % 251), PtypBinary),
        bucketEntry);
    SubnodeList nameSubnodes;
    ndb_.AddNode(kNidNameToIdMap, WritePropertyContext(ndb_, names, nameSubnodes),
                 ndb_.WriteSubnodeTree(nameSubnodes.entries), 0);

    // Search: an empty management queue, the activity list naming the spam search folder,
    // an empty search domain object, and the spam search folder itself.
    ndb_.AddNode(kNidSearchManagementQueue, 0, 0, 0);
    std::string activity;
    Put32(activity, kNidSpamSearchFolder);
    ndb_.AddNode(kNidSearchActivityList, ndb_.WriteDataBlock(activity), 0, 0);
    ndb_.AddNode(kNidSearchDomainObject, 0, 0, 0);
    PropertyBag spam;
    spam.SetString(PidTagDisplayName, "SPAM Search Folder 2");
    spam.SetInt32(PidTagContentCount, 0);
    spam.SetInt32(PidTagContentUnreadCount, 0);
    spam.SetBool(PidTagSubfolders, false);
    SubnodeList spamSubnodes;
    ndb_.AddNode(kNidSpamSearchFolder, WritePropertyContext(ndb_, spam, spamSubnodes),
                 ndb_.WriteSubnodeTree(spamSubnodes.entries), kNidRootFolder);
    // The same split as in WriteFolder: the update queue, the criteria object and the contents
    // table share the search folder's index and differ in type.
    const std::uint32_t spamBase = kNidSpamSearchFolder & ~0x1FU;
    ndb_.AddNode(spamBase | kNidTypeSearchUpdateQueue, 0, 0, 0);
    PropertyBag criteria;  // the search criteria object, as Outlook leaves it for this folder
    criteria.SetInt32(0x660B0003, 0);
    SubnodeList criteriaSubnodes;
    ndb_.AddNode(spamBase | kNidTypeSearchCriteriaObject,
                 WritePropertyContext(ndb_, criteria, criteriaSubnodes),
                 ndb_.WriteSubnodeTree(criteriaSubnodes.entries), 0);

    // The receive-folder table (every message class goes to the root folder) and an empty
    // outgoing queue, as in Outlook's own empty store.
    {
        TableWriter receive(ndb_, {PidTagMessageClass, 0x66050003});
        PropertyBag row;
        row.SetString(PidTagMessageClass, "");
        row.SetInt32(0x66050003, static_cast<std::int32_t>(kNidRootFolder));
        receive.AddRow(1, ++rowVersion_, row);
        SubnodeList receiveSubnodes;
        const std::uint64_t bid = receive.Write(receiveSubnodes);
        ndb_.AddNode(kNidReceiveFolderTable, bid, ndb_.WriteSubnodeTree(receiveSubnodes.entries),
                     0);
    }
    WriteEmptyTable(kNidOutgoingQueueTable,
                    {PidTagClientSubmitTime, PidTagSpoolerStatus, PidTagSubmitFlags});
    WriteEmptyTable(spamBase | kNidTypeSearchContentsTable, SearchContentsTableColumns());

    // The templates come from the same functions as the real tables. The attachment and recipient
    // template ids also serve as subnode ids for those tables inside each message.
    WriteEmptyTable(kNidHierarchyTemplate, HierarchyTableColumns());
    WriteEmptyTable(kNidContentsTemplate, ContentsTableColumns());
    WriteEmptyTable(kNidAssocContentsTemplate, AssocContentsTableColumns());
    WriteEmptyTable(kNidSearchContentsTemplate, SearchContentsTableColumns());
    WriteEmptyTable(kNidAttachmentTemplate, AttachmentTableColumns());
    WriteEmptyTable(kNidRecipientTemplate, RecipientTableColumns());
    WriteOutlookNodes(ndb_);
}

void PstWriter::Finish() {
    if (finished_)
        throw StoreError("internal error: the PST was already finished");
    // Set before anything is written, so a Finish that throws halfway cannot be run again over
    // nodes already added, and no message can follow.
    finished_ = true;
    // The walk from the root reaches every folder, as each is a child of an earlier one. The node
    // database is finished last, because its B-trees must cover all nodes and blocks added before;
    // until then the sink is not committed.
    WriteFolder(FolderAt(kNidRootFolder));
    WriteStore();
    ndb_.Finish();
}

}  // namespace tarnwick::store::pst
