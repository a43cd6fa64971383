#include "ui/CMyCaptionBar.h"

#include <QHBoxLayout>

#include "ui/Artwork.h"

namespace tarnwick::ui {

CMyCaptionBar::CMyCaptionBar(QWidget* parent) : QFrame(parent), text_(new QLabel(this)) {
    setObjectName("221");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    auto* icon = new QLabel(this);
    icon->setObjectName("CaptionInfo");
    icon->setPixmap(CaptionInfoPixmap());
    layout->addWidget(icon);
    text_->setObjectName("CaptionText");
    text_->setTextFormat(Qt::PlainText);
    layout->addWidget(text_, 1);
}

void CMyCaptionBar::SetText(const QString& text) {
    text_->setText(text);
    repaint();
}

}  // namespace tarnwick::ui
