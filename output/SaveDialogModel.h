#pragma once
// The logic of the save dialog ("Save output") as a plain model: which controls are checked
// and enabled, what a click changes, what the folder picker and OK accept, and how the kind
// is derived. The window's dialog only displays this model and forwards clicks to it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/OutputNaming.h"
#include "output/SaveOptions.h"

namespace tarnwick {

// Control ids; the window gives each control its id as its object name.
enum SaveDialogControl : int {
    kOkButton = 1,
    kCancelButton = 2,
    kKeepHierarchyCheck = 1000,
    kAttachToOutlookCheck = 1001,
    kHiddenButton = 1002,  // exists, hidden, does nothing
    kBrowseButton = 1013,
    kSinglePstRadio = 1021,
    kSeparatePstRadio = 1023,
    kSaveAsEmlRadio = 1024,
    kSaveAsMsgRadio = 1025,
    kSaveAsPstRadio = 1027,
    kSaveAsRtfRadio = 1028,
    kSaveAsHtmlRadio = 1029,
    kDestinationEdit = 1051,
};

inline constexpr const char* kSaveDialogCaption = "Save output";
inline constexpr const char* kPickerTitle = "Select location to select file(s).";
inline constexpr const char* kPickerInvalidMessage = "Please select valid folder path.";
inline constexpr const char* kDestinationInvalidMessage =
    "Please select valid folder path to save the recovered files.";

struct SaveDialogControlInfo {
    int id;
    const char* text;  // as the dialog shows it; empty for the edit box
    const char* kind;  // "radio", "check", "edit", "button"
};

// Every control of the dialog in layout order.
const std::vector<SaveDialogControlInfo>& SaveDialogControls();

struct ControlState {
    bool checked = false;
    bool enabled = true;
    bool operator==(const ControlState&) const = default;
};

class SaveDialogModel {
  public:
    // The opening state (the dialog never shows the previous SaveOptions).
    SaveDialogModel();

    ControlState State(int id) const;

    // A click on a radio button or check box. Disabled controls ignore clicks.
    void Click(int id);

    const std::string& DestinationText() const { return destination_; }
    void SetDestinationText(std::string text) { destination_ = std::move(text); }

    // The folder picker has returned `picked` (empty when it was cancelled). Trims it; a
    // directory replaces the edit text. Returns the message to show, if any.
    std::optional<std::string> ApplyPickedFolder(std::string_view picked, const ExistsTest& exists,
                                                 const ExistsTest& isDirectory);

    // OK: the edit text as typed must exist; then `options` gets all four fields and the
    // dialog closes (no message). Otherwise the message to show, and the dialog stays open.
    std::optional<std::string> PressOk(SaveOptions& options, const ExistsTest& exists,
                                       PathStyle style = kNativePathStyle) const;

    // Enter and Escape are swallowed: only the OK and Cancel buttons close the dialog.
    static bool SwallowsKey(std::string_view key) { return key == "Enter" || key == "Escape"; }

  private:
    void Set(int id, bool checked) { controls_[id].checked = checked; }
    void Enable(int id, bool enabled) { controls_[id].enabled = enabled; }

    std::map<int, ControlState> controls_;
    std::string destination_;
};

}  // namespace tarnwick
