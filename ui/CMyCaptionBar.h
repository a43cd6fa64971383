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
    QString Text() const { return text_->text(); }

  private:
    QLabel* text_;
};

}  // namespace tarnwick::ui
