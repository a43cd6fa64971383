/*
 * Keeps the state of the save dialog without a window and turns the user's choices into
 * SaveOptions. The constructor gives each listed control a state and starts with EML checked.
 * Click then looks up the clicked radio button in a table of effects and applies that row to the
 * shared control states. ApplyPickedFolder stores the destination, and PressOk checks it again
 * before it copies folder, kind and ticks into the options. Both return a message when they refuse
 * and nullopt otherwise.
 */
#include "output/SaveDialogModel.h"

namespace tarnwick {
namespace {

// One table row. Click applies just what the row lists, so a new radio button also has to be added
// to the unchecks of each row that excludes it, or two choices stay checked together.
struct ClickEffect {
    int clicked;
    std::vector<int> checks, unchecks, enables, disables;
};

// What a click on each radio button does; every radio button is a group of its own, so the
// dialog keeps the choice exclusive itself.
const std::vector<ClickEffect>& ClickEffects() {
    // The PST row also checks the separate-file choice, so clicking it again after choosing a
    // single file goes back to separate files. The rows of the two sub-choices leave
    // kSaveAsPstRadio alone: they are enabled by its click, so it is already checked.
    static const std::vector<ClickEffect> effects = {
        {kSaveAsPstRadio,
         {kSaveAsPstRadio, kSeparatePstRadio},
         {kSaveAsEmlRadio, kSaveAsMsgRadio, kSaveAsRtfRadio, kSaveAsHtmlRadio, kSinglePstRadio},
         {kSeparatePstRadio, kSinglePstRadio, kAttachToOutlookCheck, kDestinationEdit,
          kBrowseButton},
         {}},
        {kSeparatePstRadio,
         {kSeparatePstRadio},
         {kSinglePstRadio, kSaveAsEmlRadio, kSaveAsMsgRadio, kSaveAsRtfRadio, kSaveAsHtmlRadio},
         {kAttachToOutlookCheck},
         {}},
        {kSinglePstRadio,
         {kSinglePstRadio},
         {kSeparatePstRadio, kSaveAsEmlRadio, kSaveAsMsgRadio, kSaveAsRtfRadio, kSaveAsHtmlRadio},
         {kAttachToOutlookCheck},
         {}},
        {kSaveAsEmlRadio,
         {kSaveAsEmlRadio},
         {kSaveAsMsgRadio, kSaveAsRtfRadio, kSaveAsHtmlRadio, kSaveAsPstRadio, kSeparatePstRadio,
          kSinglePstRadio},
         {},
         {kSeparatePstRadio, kSinglePstRadio, kAttachToOutlookCheck}},
        {kSaveAsMsgRadio,
         {kSaveAsMsgRadio},
         {kSaveAsEmlRadio, kSaveAsPstRadio, kSaveAsRtfRadio, kSaveAsHtmlRadio, kSeparatePstRadio,
          kSinglePstRadio},
         {},
         {kSeparatePstRadio, kSinglePstRadio, kAttachToOutlookCheck}},
        {kSaveAsRtfRadio,
         {kSaveAsRtfRadio},
         {kSaveAsEmlRadio, kSaveAsMsgRadio, kSaveAsPstRadio, kSeparatePstRadio, kSinglePstRadio,
          kSaveAsHtmlRadio},
         {},
         {kSeparatePstRadio, kSinglePstRadio, kAttachToOutlookCheck}},
        {kSaveAsHtmlRadio,
         {kSaveAsHtmlRadio},
         {kSaveAsEmlRadio, kSaveAsMsgRadio, kSaveAsPstRadio, kSeparatePstRadio, kSinglePstRadio,
          kSaveAsRtfRadio},
         {},
         {kSeparatePstRadio, kSinglePstRadio, kAttachToOutlookCheck}},
    };
    return effects;
}

// The result points into the caller's text and must not outlive it. For "  ab \n" first is 2 and
// the last kept position 3, which gives the 2 characters "ab".
std::string_view Trimmed(std::string_view text) {
    const char* space = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(space);
    // Empty or all-blank text has to leave here, since substr throws when it starts at npos.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

const std::vector<SaveDialogControlInfo>& SaveDialogControls() {
    static const std::vector<SaveDialogControlInfo> controls = {
        {kSaveAsPstRadio, "Save as PST", "radio"},
        {kSeparatePstRadio, "Create separate pst file per MBOX file", "radio"},
        {kSinglePstRadio, "Create single pst file for selected MBOX files", "radio"},
        {kAttachToOutlookCheck, "Attach PST file to MS Outlook", "check"},
        {kSaveAsEmlRadio, "Save as EML", "radio"},
        {kSaveAsMsgRadio, "Save as MSG", "radio"},
        {kSaveAsRtfRadio, "Save as RTF", "radio"},
        {kSaveAsHtmlRadio, "Save as HTML", "radio"},
        {kDestinationEdit, "", "edit"},
        {kBrowseButton, "...", "button"},
        {kKeepHierarchyCheck, "Save in folder hierarchy", "check"},
        {kOkButton, "OK", "button"},
        {kCancelButton, "Cancel", "button"},
    };
    return controls;
}

// The states are filled in first, as the defaults would otherwise overwrite the starting choice.
// The disabled controls are the same three that a click on EML disables.
SaveDialogModel::SaveDialogModel() {
    for (const SaveDialogControlInfo& control : SaveDialogControls()) {
        controls_[control.id] = ControlState{};
    }
    Set(kSaveAsEmlRadio, true);
    Enable(kSeparatePstRadio, false);
    Enable(kSinglePstRadio, false);
    Enable(kAttachToOutlookCheck, false);
}

ControlState SaveDialogModel::State(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? ControlState{} : found->second;
}

// A click on a disabled control is ignored: right after construction kSinglePstRadio does nothing
// until kSaveAsPstRadio has been clicked. An id without a table row, such as a push button,
// changes nothing either.
void SaveDialogModel::Click(int id) {
    if (!State(id).enabled) {
        return;
    }
    if (id == kAttachToOutlookCheck || id == kKeepHierarchyCheck) {
        Set(id, !State(id).checked);
        return;
    }
    for (const ClickEffect& effect : ClickEffects()) {
        if (effect.clicked != id) {
            continue;
        }
        for (int control : effect.checks)
            Set(control, true);
        for (int control : effect.unchecks)
            Set(control, false);
        for (int control : effect.enables)
            Enable(control, true);
        for (int control : effect.disables)
            Enable(control, false);  // a tick stays as it is
    }
}

// A refused pick that is not a directory leaves the earlier destination in place.
std::optional<std::string> SaveDialogModel::ApplyPickedFolder(std::string_view picked,
                                                              const ExistsTest& exists,
                                                              const ExistsTest& isDirectory) {
    const std::string path(Trimmed(picked));
    if (!path.empty() && isDirectory(path)) {
        destination_ = path;
    }
    if (path.empty() || !exists(path)) {
        return std::string(kPickerInvalidMessage);
    }
    return std::nullopt;
}

std::optional<std::string> SaveDialogModel::PressOk(SaveOptions& options, const ExistsTest& exists,
                                                    PathStyle style) const {
    // The folder may have gone since it was picked. Returning here leaves the options untouched,
    // and the test for empty also protects the call of back() below.
    if (destination_.empty() || !exists(destination_)) {
        return std::string(kDestinationInvalidMessage);
    }
    std::string folder = destination_;
    // With '/' as the separator "/out" becomes "/out/", while "/out/" stays as it is; destination_
    // itself is not changed.
    if (folder.back() != SeparatorOf(style)) {
        folder += SeparatorOf(style);
    }
    options.destinationFolder = folder;
    // Tested in this order, the last checked one wins; "Save as PST" itself gives nothing,
    // its sub-choice does. With nothing checked the kind stays as it was.
    const std::pair<int, SaveKind> order[] = {
        {kSaveAsEmlRadio, SaveKind::Eml},           {kSinglePstRadio, SaveKind::SinglePst},
        {kSeparatePstRadio, SaveKind::SeparatePst}, {kSaveAsMsgRadio, SaveKind::Msg},
        {kSaveAsRtfRadio, SaveKind::Rtf},           {kSaveAsHtmlRadio, SaveKind::Html},
    };
    for (const auto& [control, kind] : order) {
        if (State(control).checked) {
            options.kind = kind;
        }
    }
    // Only the tick is read, not whether the box is enabled.
    options.attachToProfile = State(kAttachToOutlookCheck).checked;
    options.keepFolderHierarchy = State(kKeepHierarchyCheck).checked;
    return std::nullopt;
}

}  // namespace tarnwick
