#pragma once
// Saving the checked mailboxes into PST files through the store service: one PST per mailbox
// (SeparatePst) or one "Resultant.pst" for all of them (SinglePst). Inside a PST each mailbox
// becomes a folder below "Top of Personal Folders", or a chain of folders with
// keepFolderHierarchy, or the chain of its mail folder tree with mailFolderTree; mailboxes with
// the same folder path share the folder. With labelsAsFolders the label folders of a message
// hang below its mailbox's folder (the last of the chain), in every part of a split save alike,
// and a message without a folder label stays in the mailbox's folder.
//
// A store that cannot be created or written is logged once with its path and the reason, its
// messages count as not saved, and nothing half-written is left under its name; the job goes
// on with the next mailbox. A message that cannot be read or stored is logged with its number
// and reason; the others are saved. Stop ends the save between two messages; the PST being
// filled is still completed and holds the messages saved so far.

#include <filesystem>
#include <string>
#include <vector>

#include "core/ConverterState.h"
#include "core/HostPort.h"
#include "output/MessageFilter.h"
#include "output/SaveOptions.h"
#include "output/StoreSaveSummary.h"
#include "store/service/ProfileStore.h"
#include "store/service/StoreSession.h"

namespace tarnwick {

// What a PST save works with.
struct PstSaveContext {
    ConverterState& state;
    HostPort& host;
    store::service::StoreSession& session;
    store::service::ProfileStore& profiles;
    const SaveOptions& options;
    std::string profileName;  // the profile PST files are attached to (attachToProfile)
    // Which messages are written (options.selection); none writes every message.
    MessageFilter* filter = nullptr;
    // The parts of the file being filled (set by the job bodies).
    class PstParts* parts = nullptr;
    // Where the mail folder tree starts (SavedTreeRoot; set by the job bodies).
    std::filesystem::path mailTreeRoot = {};
};

// Adds a completed PST to the mail profile (attachToProfile) and logs what happened.
void AttachPstToProfile(PstSaveContext& context, const std::filesystem::path& pst);

// The job bodies for SeparatePst and SinglePst.
StoreSaveSummary SaveAsSeparatePsts(PstSaveContext& context);
StoreSaveSummary SaveAsSinglePst(PstSaveContext& context);

// Finds or makes the folder chain (SavedFolderChain in MailFolderTree.h) below the top folder
// of the session's open store and returns its last folder.
store::service::Folder MakeTargetFolder(store::service::StoreSession& session,
                                        const std::vector<std::string>& chain);

}  // namespace tarnwick
