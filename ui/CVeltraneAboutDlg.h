#pragma once
// The About dialog: the title, the maker's web site and two mail links, the rights notice and
// OK. Dragging anywhere on it moves it.

#include <QDialog>
#include <QPoint>

namespace tarnwick::ui {

// Addresses behind the links and the help page; configuration of this build.
inline constexpr const char* kMakerWebSite = "https://tarnwick.example.org/";
inline constexpr const char* kSupportMail = "mailto:support@tarnwick.example.org";
inline constexpr const char* kSalesMail = "mailto:sales@tarnwick.example.org";

class CVeltraneAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CVeltraneAboutDlg(QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QPoint dragOffset_;
};

}  // namespace tarnwick::ui
