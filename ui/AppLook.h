#pragma once
// The application looks, commands 210-218: each a widget style with a palette and a ribbon
// colour that a user can tell apart. The chosen id is kept as "ApplicationLook" under
// "Workspace" in the user's settings; 215 (blue) when nothing is stored.

#include <QColor>
#include <QSettings>
#include <QString>

class QWidget;

namespace tarnwick::ui {

inline constexpr int kFirstLook = 210;
inline constexpr int kLastLook = 218;
inline constexpr int kDefaultLook = 215;
inline constexpr const char* kLookKey = "Workspace/ApplicationLook";
inline constexpr const char* kSettingsOrganisation = "VeltraneTarnkeyx64v7.0";

struct AppLook {
    int id;
    const char* name;   // what the look imitates, for the help text
    const char* style;  // Qt style key
    QColor window;      // window and button background
    QColor base;        // lists and edits
    QColor highlight;   // selection
    QColor ribbon;      // the ribbon and the caption bar
    QColor text;        // text on window colour
};

// The look of `id`; any other id gets the blue look.
const AppLook& LookFor(int id);

// The settings of the program (organisation and application names as the program keeps them).
QSettings& ProgramSettings();

// The stored look, default 215.
int StoredLook();

// Applies look `id` to the whole application, repaints every window and writes the id back.
void ApplyLook(int id);

// The look applied last (kDefaultLook before any).
int CurrentLook();

}  // namespace tarnwick::ui
