#pragma once
// The header viewer of the "File Viewer" tab: a painted box with the chosen message's Subject
// and From (bold), To and date, a strip of its attachments with their file-type icons, and the
// browser with the message body. Layout mode 1 shows the browser alone; from the first Clear
// on, mode 0 puts the box and the strip above it.

#include <QListWidget>
#include <QString>
#include <QWidget>

#include "core/MessageListPort.h"
#include "ui/CVeltraneToolsWebBrowser.h"

namespace tarnwick::ui {

class CVeltraneStaticViewer : public QWidget, public HeaderViewerPort {
    Q_OBJECT
  public:
    explicit CVeltraneStaticViewer(QWidget* parent = nullptr);

    void Clear() override;
    void SetHeaderTexts(const std::string& subject, const std::string& from, const std::string& to,
                        const std::string& date) override;
    void AddAttachmentItem(const std::string& name) override;
    // Message 1206: the browser shows the file at `path`.
    void ShowPage(const QString& path);

    int LayoutMode() const { return layoutMode_; }
    const QString& Subject() const { return subject_; }
    const QString& From() const { return from_; }
    const QString& To() const { return to_; }
    const QString& Date() const { return date_; }
    QListWidget& AttachmentStrip() { return *strip_; }
    CVeltraneToolsWebBrowser& Browser() { return *browser_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void PlaceChildren();
    QRect HeaderBox() const;

    int layoutMode_ = 1;
    QString subject_, from_, to_, date_;
    QListWidget* strip_;
    CVeltraneToolsWebBrowser* browser_;
};

}  // namespace tarnwick::ui
