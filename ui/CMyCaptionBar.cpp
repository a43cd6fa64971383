#include "ui/CMyCaptionBar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/Artwork.h"

namespace tarnwick::ui {

CMyCaptionBar::CMyCaptionBar(QWidget* parent) : QFrame(parent) {
    setObjectName("221");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    auto* icon = new QLabel(this);
    icon->setObjectName("CaptionInfo");
    icon->setPixmap(CaptionInfoPixmap());
    layout->addWidget(icon);
    layout->addStretch(1);
    setMinimumHeight(fontMetrics().height() + 8);
}

// The text is painted, not a label: a label would lay the bar out again at every change, and
// the list fill changes it once per message.
void CMyCaptionBar::SetText(const QString& text) {
    if (text != text_) {
        text_ = text;
        update();
    }
}

void CMyCaptionBar::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect().adjusted(28, 0, -6, 0);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(text_, Qt::ElideRight, area.width()));
}

}  // namespace tarnwick::ui
