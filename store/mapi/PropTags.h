/*
 * Gives the store's code one set of compile-time property tags, with the values some of them take.
 * Each tag carries its own type in the low 16 bits, and that type tells which field of
 * PropertyValue holds the data and so which setter and getter fit. PropertyBag takes tags apart
 * with the helpers here to keep one value per property id. The type digits of a constant are
 * therefore part of the lookup key: a value set under one type is not found under another.
 */
#pragma once
// MAPI property types and the property tags this engine uses, under their [MS-OXPROPS]
// names. A tag is (property id << 16) | property type.

#include <cstdint>

namespace tarnwick::store::mapi {

using PropTag = std::uint32_t;

// The multi-valued types are the single ones with 0x1000 added: 0x1003 is a list of 0x0003. The
// enum is unscoped, so its values pass to MakeTag without a cast.
enum PropType : std::uint16_t {
    PtypInteger16 = 0x0002,
    PtypInteger32 = 0x0003,
    PtypFloating64 = 0x0005,
    PtypErrorCode = 0x000A,
    PtypBoolean = 0x000B,
    PtypObject = 0x000D,
    PtypInteger64 = 0x0014,
    // Text in an 8-bit code page, unlike PtypString, which is UTF-16LE when stored.
    PtypString8 = 0x001E,
    PtypString = 0x001F,
    PtypTime = 0x0040,
    PtypGuid = 0x0048,
    PtypBinary = 0x0102,
    PtypMultipleInteger32 = 0x1003,
    PtypMultipleString = 0x101F,
    PtypMultipleBinary = 0x1102,
};

// The id is widened before the shift; otherwise it would be promoted to a signed int, which an id
// of 0x8000 or above would overflow. MakeTag(0x0037, PtypString) gives 0x0037001F, and type 0
// gives a value that sorts before the real tags of that id.
constexpr PropTag MakeTag(std::uint16_t id, std::uint16_t type) {
    return (static_cast<PropTag>(id) << 16) | type;
}
// 0x0037001F gives 0x0037.
constexpr std::uint16_t TagId(PropTag tag) {
    return static_cast<std::uint16_t>(tag >> 16);
}
// 0x0037001F gives 0x001F, PtypString.
constexpr std::uint16_t TagType(PropTag tag) {
    return static_cast<std::uint16_t>(tag & 0xFFFF);
}

// Message ([MS-OXCMSG], [MS-OXOMSG]).
inline constexpr PropTag PidTagImportance = 0x00170003;
// A dotted name such as IPM.Note that tells a mail program what kind of item this is.
inline constexpr PropTag PidTagMessageClass = 0x001A001F;
inline constexpr PropTag PidTagPriority = 0x00260003;
inline constexpr PropTag PidTagReadReceiptRequested = 0x0029000B;
inline constexpr PropTag PidTagSensitivity = 0x00360003;
inline constexpr PropTag PidTagSubject = 0x0037001F;
// A FILETIME in UTC; DisplayFieldsOf prefers it to PidTagMessageDeliveryTime as the sent time.
inline constexpr PropTag PidTagClientSubmitTime = 0x00390040;
inline constexpr PropTag PidTagSentRepresentingSearchKey = 0x003B0102;
// The "RE: " part of a subject; PidTagNormalizedSubject is the subject without it, so a change to
// the subject affects all three.
inline constexpr PropTag PidTagSubjectPrefix = 0x003D001F;
inline constexpr PropTag PidTagSentRepresentingEntryId = 0x00410102;
// The sent-representing properties name the mailbox a message was sent on behalf of, the sender
// properties the one that sent it. The two are the same for ordinary mail.
inline constexpr PropTag PidTagSentRepresentingName = 0x0042001F;
inline constexpr PropTag PidTagReplyRecipientEntries = 0x004F0102;
inline constexpr PropTag PidTagReplyRecipientNames = 0x0050001F;
inline constexpr PropTag PidTagMessageToMe = 0x0057000B;
inline constexpr PropTag PidTagMessageCcMe = 0x0058000B;
inline constexpr PropTag PidTagSentRepresentingAddressType = 0x0064001F;
inline constexpr PropTag PidTagSentRepresentingEmailAddress = 0x0065001F;
inline constexpr PropTag PidTagConversationTopic = 0x0070001F;
inline constexpr PropTag PidTagConversationIndex = 0x00710102;
inline constexpr PropTag PidTagTransportMessageHeaders = 0x007D001F;
inline constexpr PropTag PidTagSenderEntryId = 0x0C190102;
inline constexpr PropTag PidTagSenderName = 0x0C1A001F;
inline constexpr PropTag PidTagSenderSearchKey = 0x0C1D0102;
inline constexpr PropTag PidTagSenderAddressType = 0x0C1E001F;
// The form of this address depends on PidTagSenderAddressType, so it need not be an SMTP address.
// That is why DisplayFieldsOf looks at PidTagSenderSmtpAddress first.
inline constexpr PropTag PidTagSenderEmailAddress = 0x0C1F001F;
// The three display lists are ready-made text beside the recipient rows. DisplayFieldsOf builds
// its lists from the rows and does not read these.
inline constexpr PropTag PidTagDisplayBcc = 0x0E02001F;
inline constexpr PropTag PidTagDisplayCc = 0x0E03001F;
inline constexpr PropTag PidTagDisplayTo = 0x0E04001F;
inline constexpr PropTag PidTagMessageDeliveryTime = 0x0E060040;
// A set of mf bits: a read message with attachments has 0x01 | 0x10 = 0x11. Change single bits as
// SetMessageRead does, since setting the property replaces the whole value.
inline constexpr PropTag PidTagMessageFlags = 0x0E070003;
inline constexpr PropTag PidTagMessageSize = 0x0E080003;
inline constexpr PropTag PidTagMessageStatus = 0x0E170003;
inline constexpr PropTag PidTagNormalizedSubject = 0x0E1D001F;
inline constexpr PropTag PidTagBody = 0x1000001F;
inline constexpr PropTag PidTagRtfCompressed = 0x10090102;
// Typed as binary, not as a string: the bytes are in the code page that PidTagInternetCodepage
// names, so they must not be taken for UTF-8 without checking it.
inline constexpr PropTag PidTagHtml = 0x10130102;
inline constexpr PropTag PidTagInternetMessageId = 0x1035001F;
inline constexpr PropTag PidTagInternetReferences = 0x1039001F;
inline constexpr PropTag PidTagInReplyToId = 0x1042001F;
inline constexpr PropTag PidTagCreationTime = 0x30070040;
inline constexpr PropTag PidTagLastModificationTime = 0x30080040;
inline constexpr PropTag PidTagSearchKey = 0x300B0102;
inline constexpr PropTag PidTagInternetCodepage = 0x3FDE0003;
inline constexpr PropTag PidTagMessageCodepage = 0x3FFD0003;
inline constexpr PropTag PidTagRtfInSync = 0x0E1F000B;
inline constexpr PropTag PidTagTrustSender = 0x0E790003;
inline constexpr PropTag PidTagAccessLevel = 0x0FF70003;
inline constexpr PropTag PidTagConversationIndexTracking = 0x3016000B;
inline constexpr PropTag PidTagMessageLocaleId = 0x3FF10003;
inline constexpr PropTag PidTagCreatorName = 0x3FF8001F;
inline constexpr PropTag PidTagCreatorEntryId = 0x3FF90102;
inline constexpr PropTag PidTagLastModifierName = 0x3FFA001F;
inline constexpr PropTag PidTagLastModifierEntryId = 0x3FFB0102;
inline constexpr PropTag PidTagSenderFlags = 0x40190003;
inline constexpr PropTag PidTagSentRepresentingFlags = 0x401A0003;
inline constexpr PropTag PidTagSenderSimpleDisplayName = 0x4030001F;
inline constexpr PropTag PidTagSentRepresentingSimpleDisplayName = 0x4031001F;
inline constexpr PropTag PidTagSenderSmtpAddress = 0x5D01001F;
inline constexpr PropTag PidTagSentRepresentingSmtpAddress = 0x5D02001F;

// Message flags ([MS-OXCMSG] 2.2.1.6).
inline constexpr std::int32_t mfRead = 0x01;
inline constexpr std::int32_t mfUnsent = 0x08;
inline constexpr std::int32_t mfHasAttach = 0x10;

// Follow-up flags ([MS-OXOFLAG] 2.2.1.1, 2.2.1.2).
inline constexpr PropTag PidTagFlagStatus = 0x10900003;
// FlagForFollowUp sets this together with PidTagFlagStatus; the status marks the message as
// flagged and the icon gives the color.
inline constexpr PropTag PidTagFollowupIcon = 0x10950003;
inline constexpr std::int32_t kFollowupFlagged = 0x02;
inline constexpr std::int32_t kFollowupIconRed = 0x06;

// Recipients ([MS-OXOMSG] 2.2.3, [MS-OXCDATA]).
inline constexpr PropTag PidTagRecipientType = 0x0C150003;
inline constexpr PropTag PidTagResponsibility = 0x0E0F000B;
inline constexpr PropTag PidTagRecordKey = 0x0FF90102;
inline constexpr PropTag PidTagObjectType = 0x0FFE0003;
inline constexpr PropTag PidTagEntryId = 0x0FFF0102;
// Shared by several kinds of object: DisplayFieldsOf reads it as a recipient's name,
// AttachmentName as the last choice for an attachment's name.
inline constexpr PropTag PidTagDisplayName = 0x3001001F;
inline constexpr PropTag PidTagAddressType = 0x3002001F;
// Its form follows PidTagAddressType, so DisplayFieldsOf uses it only when PidTagSmtpAddress is
// empty.
inline constexpr PropTag PidTagEmailAddress = 0x3003001F;
inline constexpr PropTag PidTagDisplayType = 0x39000003;
inline constexpr PropTag PidTagSmtpAddress = 0x39FE001F;
inline constexpr PropTag PidTagAddressBookDisplayNamePrintable = 0x39FF001F;  // 7-bit name
inline constexpr PropTag PidTagSendRichInfo = 0x3A40000B;
inline constexpr PropTag PidTagRecipientFlags = 0x5FFD0003;
inline constexpr PropTag PidTagRecipientOrder = 0x5FDF0003;
inline constexpr PropTag PidTagInstanceKey = 0x0FF60102;
inline constexpr PropTag PidTagRowid = 0x30000003;
inline constexpr PropTag PidTagTransmittableDisplayName = 0x3A20001F;
inline constexpr PropTag PidTagRecipientEntryId = 0x5FF70102;
// Values of PidTagRecipientType.
inline constexpr std::int32_t MAPI_TO = 1, MAPI_CC = 2, MAPI_BCC = 3;
// A value of PidTagObjectType.
inline constexpr std::int32_t MAPI_MAILUSER = 6;

// Attachments ([MS-OXCMSG] 2.2.2).
inline constexpr PropTag PidTagAttachSize = 0x0E200003;
inline constexpr PropTag PidTagAttachNumber = 0x0E210003;
// Shares id 0x3701 with PidTagAttachDataObject and differs only in type. A PropertyBag keeps one
// value per id, so setting either tag drops the other: an attachment has bytes or an object, not
// both.
inline constexpr PropTag PidTagAttachDataBinary = 0x37010102;
inline constexpr PropTag PidTagAttachDataObject = 0x3701000D;
inline constexpr PropTag PidTagAttachExtension = 0x3703001F;
inline constexpr PropTag PidTagAttachFilename = 0x3704001F;
inline constexpr PropTag PidTagAttachMethod = 0x37050003;
inline constexpr PropTag PidTagAttachLongFilename = 0x3707001F;
inline constexpr PropTag PidTagRenderingPosition = 0x370B0003;
inline constexpr PropTag PidTagAttachMimeTag = 0x370E001F;
// The name by which an HTML body refers to an inline picture, in a cid: link.
inline constexpr PropTag PidTagAttachContentId = 0x3712001F;
inline constexpr PropTag PidTagAttachContentLocation = 0x3713001F;
inline constexpr PropTag PidTagAttachFlags = 0x37140003;
inline constexpr PropTag PidTagAttachmentHidden = 0x7FFE000B;
// Values of PidTagAttachMethod; afEmbeddedMessage goes with a set Attachment::embedded.
inline constexpr std::int32_t afByValue = 1, afEmbeddedMessage = 5;
// A bit of PidTagAttachFlags, not a value of its own.
inline constexpr std::int32_t attRenderedInBody = 0x4;

// Folders and the store ([MS-PST] 2.4.3, 2.4.4).
inline constexpr PropTag PidTagContentCount = 0x36020003;
// Depends on the read state of the folder's messages; SetMessageRead does not update it.
inline constexpr PropTag PidTagContentUnreadCount = 0x36030003;
// A Boolean that tells whether there are subfolders, not how many.
inline constexpr PropTag PidTagSubfolders = 0x360A000B;
inline constexpr PropTag PidTagContainerClass = 0x3613001F;
inline constexpr PropTag PidTagIpmSubTreeEntryId = 0x35E00102;
inline constexpr PropTag PidTagIpmWastebasketEntryId = 0x35E30102;
inline constexpr PropTag PidTagCommonViewsEntryId = 0x35E60102;
inline constexpr PropTag PidTagFinderEntryId = 0x35E70102;
inline constexpr PropTag PidTagValidFolderMask = 0x35DF0003;
inline constexpr PropTag PidTagReplItemid = 0x0E300102;
// A 64-bit type, so it needs SetInt64; SetInt32 would narrow the value.
inline constexpr PropTag PidTagReplChangenum = 0x0E330014;
inline constexpr PropTag PidTagReplVersionhistory = 0x0E340102;
inline constexpr PropTag PidTagReplFlags = 0x0E380003;
inline constexpr PropTag PidTagReplCopiedfromVersionhistory = 0x0E3C0102;
inline constexpr PropTag PidTagReplCopiedfromItemid = 0x0E3D0102;
inline constexpr PropTag PidTagItemTemporaryFlags = 0x10970003;
inline constexpr PropTag PidTagConversationId = 0x30130102;
inline constexpr PropTag PidTagSecureSubmitFlags = 0x65C60003;
inline constexpr PropTag PidTagPstPassword = 0x67FF0003;
inline constexpr PropTag PidTagLtpParentNid = 0x67F10003;
// With PidTagLtpRowVer a column of the tables in a PST file; the row id is what finds a row.
inline constexpr PropTag PidTagLtpRowId = 0x67F20003;
inline constexpr PropTag PidTagLtpRowVer = 0x67F30003;
inline constexpr PropTag PidTagParentDisplay = 0x0E05001F;
// This id and the next three have their meaning only in the store's map of named properties, where
// the streams hold the GUIDs, the entries and the names.
inline constexpr PropTag PidTagNameidBucketCount = 0x00010003;
inline constexpr PropTag PidTagNameidStreamGuid = 0x00020102;
inline constexpr PropTag PidTagNameidStreamEntry = 0x00030102;
inline constexpr PropTag PidTagNameidStreamString = 0x00040102;
inline constexpr PropTag PidTagPstHiddenCount = 0x66350003;
inline constexpr PropTag PidTagPstHiddenUnread = 0x66360003;
inline constexpr PropTag PidTagPstLrNoRestrictions = 0x6633000B;
inline constexpr PropTag PidTagLatestPstEnsure = 0x66FA0003;
inline constexpr PropTag PidTagComment = 0x3004001F;

// Incremental change synchronization ([MS-OXCFXICS] 2.2.1.2): an item's source key, its
// change key and the list of changes it has seen.
inline constexpr PropTag PidTagSourceKey = 0x65E00102;
inline constexpr PropTag PidTagChangeKey = 0x65E20102;
inline constexpr PropTag PidTagPredecessorChangeList = 0x65E30102;

// Columns of the tables every store has ([MS-PST] 2.4.4.6.1, 2.4.8.6.2.1, the outgoing queue).
inline constexpr PropTag PidTagOfflineAddressBookName = 0x6800001F;
inline constexpr PropTag PidTagSendOutlookRecallReport = 0x6803000B;
// Type 0x1003 makes this a list of integers, unlike the single values around it.
inline constexpr PropTag PidTagOfflineAddressBookTruncatedProperties = 0x68051003;
inline constexpr PropTag PidTagMapiFormComposeCommand = 0x682F001F;
inline constexpr PropTag PidTagViewDescriptorFlags = 0x70030003;
inline constexpr PropTag PidTagViewDescriptorLinkTo = 0x70040102;
inline constexpr PropTag PidTagViewDescriptorViewFolder = 0x70050102;
inline constexpr PropTag PidTagViewDescriptorName = 0x7006001F;
inline constexpr PropTag PidTagViewDescriptorVersion = 0x70070003;
inline constexpr PropTag PidTagExchangeRemoteHeader = 0x0E2A000B;
inline constexpr PropTag PidTagSpoolerStatus = 0x0E100003;
inline constexpr PropTag PidTagSubmitFlags = 0x0E140003;

}  // namespace tarnwick::store::mapi
