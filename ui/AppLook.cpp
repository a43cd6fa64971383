/*
 * Turns a look's id into a widget style and a palette for the whole application and remembers the
 * choice in the settings. ApplyLook finds the table entry, sets style and palette, and then stores
 * the id; StoredLook reads that id back for a later start. An id without an entry is tolerated
 * throughout and shown as the default look.
 */
#include "ui/AppLook.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>
#include <array>

#include "core/AppText.h"

namespace tarnwick::ui {
namespace {

// LookFor reaches the default by its distance from kFirstLook, so the entries must stay in id
// order without gaps.
const std::array<AppLook, 9> kLooks{{
    {210, "Windows 2000", "Windows", QColor(212, 208, 200), QColor(255, 255, 255),
     QColor(10, 36, 106), QColor(212, 208, 200), QColor(0, 0, 0)},
    {211, "Office XP", "Windows", QColor(246, 244, 240), QColor(255, 255, 255),
     QColor(182, 189, 210), QColor(219, 216, 209), QColor(0, 0, 0)},
    {212, "Windows XP", "Fusion", QColor(236, 233, 216), QColor(255, 255, 255),
     QColor(49, 106, 197), QColor(236, 233, 216), QColor(0, 0, 0)},
    {213, "Office 2003", "Fusion", QColor(227, 239, 255), QColor(255, 255, 255),
     QColor(255, 203, 120), QColor(158, 190, 245), QColor(0, 0, 0)},
    {214, "Visual Studio 2005", "Fusion", QColor(238, 237, 229), QColor(255, 255, 255),
     QColor(193, 210, 238), QColor(228, 226, 213), QColor(0, 0, 0)},
    {215, "Office 2007 blue", "Fusion", QColor(214, 228, 246), QColor(255, 255, 255),
     QColor(255, 226, 140), QColor(191, 219, 255), QColor(21, 66, 139)},
    {216, "Office 2007 black", "Fusion", QColor(83, 83, 83), QColor(46, 46, 46),
     QColor(255, 200, 90), QColor(60, 60, 60), QColor(235, 235, 235)},
    {217, "Office 2007 silver", "Fusion", QColor(225, 228, 233), QColor(255, 255, 255),
     QColor(255, 226, 140), QColor(208, 212, 221), QColor(64, 64, 64)},
    {218, "Office 2007 aqua", "Fusion", QColor(207, 229, 232), QColor(255, 255, 255),
     QColor(255, 226, 140), QColor(170, 214, 222), QColor(24, 80, 96)},
}};

// Holds the default until the first ApplyLook, even though no style or palette has been set by
// then.
int g_currentLook = kDefaultLook;

QPalette PaletteOf(const AppLook& look) {
    QPalette palette;
    const bool dark = look.window.lightness() < 128;
    palette.setColor(QPalette::Window, look.window);
    palette.setColor(QPalette::Button, look.window);
    palette.setColor(QPalette::Base, look.base);
    // A factor below 100 makes darker() lighten: a dark base of 46 becomes about 57, while a white
    // one drops from 255 to about 245. Alternate rows stand out either way.
    palette.setColor(QPalette::AlternateBase, look.base.darker(dark ? 80 : 104));
    palette.setColor(QPalette::Highlight, look.highlight);
    // Lightness is the mean of the largest and smallest channel. The highlight (255, 226, 140)
    // gives about 197 and gets black text, (10, 36, 106) gives 58 and gets white.
    palette.setColor(QPalette::HighlightedText,
                     look.highlight.lightness() > 150 ? Qt::black : Qt::white);
    palette.setColor(QPalette::WindowText, look.text);
    palette.setColor(QPalette::ButtonText, look.text);
    palette.setColor(QPalette::Text, dark ? QColor(235, 235, 235) : QColor(0, 0, 0));
    palette.setColor(QPalette::ToolTipBase, look.base);
    // Reads back the Text colour, so it has to come after that one is set.
    palette.setColor(QPalette::ToolTipText, palette.color(QPalette::Text));
    palette.setColor(QPalette::Link, dark ? QColor(140, 190, 255) : QColor(0, 70, 200));
    palette.setColor(QPalette::Light, look.window.lighter(130));
    palette.setColor(QPalette::Midlight, look.window.lighter(115));
    palette.setColor(QPalette::Mid, look.window.darker(130));
    palette.setColor(QPalette::Dark, look.window.darker(160));
    palette.setColor(QPalette::Shadow, look.window.darker(250));
    return palette;
}

}  // namespace

// An unknown id yields the default look. The reference points into the constant table and stays
// valid for the whole run.
const AppLook& LookFor(int id) {
    for (const AppLook& look : kLooks) {
        if (look.id == id) {
            return look;
        }
    }
    return kLooks[kDefaultLook - kFirstLook];
}

// Created at the first call, so a program that redirects the settings path must do so before
// anything asks for a setting.
QSettings& ProgramSettings() {
    static QSettings settings(kSettingsOrganisation, kApplicationTitle);
    return settings;
}

// A missing or non-numeric value gives the default. A number outside the table is returned as it
// is and left to LookFor.
int StoredLook() {
    bool ok = false;
    const int id = ProgramSettings().value(kLookKey, kDefaultLook).toInt(&ok);
    return ok ? id : kDefaultLook;
}

void ApplyLook(int id) {
    const AppLook& look = LookFor(id);
    // If Qt cannot supply the style, the current one stays and only the colours change. The
    // application takes ownership of the new style.
    if (QStyle* style = QStyleFactory::create(look.style)) {
        QApplication::setStyle(style);
    }
    QApplication::setPalette(PaletteOf(look));
    // The two ids can differ: for an unknown 999 the current look becomes the default, while 999
    // is what gets stored.
    g_currentLook = look.id;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        widget->update();
    }
    // The id asked for is what is kept, as the command gave it.
    ProgramSettings().setValue(kLookKey, id);
    // Writes the choice out at once instead of leaving it to a later flush.
    ProgramSettings().sync();
}

int CurrentLook() {
    return g_currentLook;
}

}  // namespace tarnwick::ui
