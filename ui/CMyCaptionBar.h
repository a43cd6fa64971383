#pragma once
// The caption bar under the ribbon: an info sign and one line of guidance (CaptionText).

#include <QFrame>
#include <QLabel>

namespace tarnwick::ui {

class CMyCaptionBar : public QFrame {
    Q_OBJECT
  public:
    explicit CMyCaptionBar(QWidget* parent = nullptr);
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

}  // namespace tarnwick::ui
