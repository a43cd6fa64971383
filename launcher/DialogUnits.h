#pragma once
// Dialog units: the launcher's layout is given in them, a quarter of the font's average
// character width across and an eighth of its height down, so that the dialog keeps its
// proportions with whatever font the desktop uses.

#include <QFontMetrics>
#include <QRect>

namespace tarnwick::launcher {

class DialogUnits {
  public:
    explicit DialogUnits(const QFontMetrics& metrics);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;

  private:
    int baseWidth_;   // average width of the 52 letters, in pixels
    int baseHeight_;  // height of a line, in pixels
};

}  // namespace tarnwick::launcher
