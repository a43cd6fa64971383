/*
 * Places the strip and the browser at fixed pixel offsets and paints the frame and header texts
 * around them. PlaceChildren and paintEvent both branch on layoutMode_ and have to agree on the
 * geometry. The text setter only stores and asks for a repaint. Attachment items pile up until
 * Clear, so Clear comes before the texts and attachments of another message.
 */
#include "ui/CVeltraneStaticViewer.h"

#include <QPainter>
#include <QStyle>

#include "ui/Artwork.h"
#include "ui/PlainText.h"

namespace tarnwick::ui {
namespace {

constexpr int kTextRightReserve = 120;
// Counts one-pixel frames; with the black line the border takes 6 pixels, which is why the box
// starts at 6 and the browser at 10.
constexpr int kBand = 5;

}  // namespace

CVeltraneStaticViewer::CVeltraneStaticViewer(QWidget* parent)
    : QWidget(parent), strip_(new QListWidget(this)), browser_(new CVeltraneToolsWebBrowser(this)) {
    setObjectName("322");
    setWindowTitle("Preview");
    strip_->setObjectName("329");
    strip_->setViewMode(QListView::ListMode);
    strip_->setFlow(QListView::LeftToRight);
    strip_->setWrapping(true);
    strip_->setIconSize(QSize(16, 16));
    strip_->setSelectionMode(QAbstractItemView::SingleSelection);
    PlaceChildren();
}

// The browser keeps its page until the next ShowPage. PlaceChildren is needed because leaving mode
// 1 moves the browser's top from 10 to 125.
void CVeltraneStaticViewer::Clear() {
    layoutMode_ = 0;
    subject_.clear(), from_.clear(), to_.clear(), date_.clear();
    strip_->clear();
    PlaceChildren();
    update();
}

void CVeltraneStaticViewer::SetHeaderTexts(const std::string& subject, const std::string& from,
                                           const std::string& to, const std::string& date) {
    subject_ = QString::fromStdString(subject);
    from_ = QString::fromStdString(from);
    to_ = QString::fromStdString(to);
    date_ = QString::fromStdString(date);
    update();
}

void CVeltraneStaticViewer::AddAttachmentItem(const std::string& name) {
    const QString text = QString::fromStdString(name);
    // Passing strip_ as parent appends the item and gives the strip ownership, so clear() deletes
    // it.
    auto* item = new QListWidgetItem(FileTypeIcon(text), text, strip_);
    item->setToolTip(PlainToolTip(text));
}

void CVeltraneStaticViewer::ShowPage(const QString& path) {
    browser_->Navigate(path);
    update();
}

void CVeltraneStaticViewer::resizeEvent(QResizeEvent*) {
    PlaceChildren();
}

void CVeltraneStaticViewer::PlaceChildren() {
    const int cx = width();
    const int cy = height();
    if (layoutMode_ == 0) {
        // In a 600 by 400 widget the strip is 470 wide and ends at y 115, inside the header box,
        // and the browser is 580 by 255. The max calls keep sizes from going negative in a tiny
        // widget.
        strip_->setGeometry(120, 75, std::max(0, cx - 130), 40);
        strip_->show();
        browser_->setGeometry(10, 125, std::max(0, cx - 20), std::max(0, cy - 145));
    } else {
        strip_->setGeometry(0, 0, 0, 0);
        strip_->hide();
        browser_->setGeometry(10, 10, std::max(0, cx - 20), std::max(0, cy - 20));
    }
}

QRect CVeltraneStaticViewer::HeaderBox() const {
    // A QRect made from two points includes both corners: at width 600 it spans x 6 to 593, which
    // is 588 pixels.
    return QRect(QPoint(6, 6), QPoint(width() - 1 - 6, 116));
}

void CVeltraneStaticViewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    // The shaded band around the whole area, with a black line on its inner edge.
    for (int i = 0; i < kBand; ++i) {
        painter.setPen(colours.color(QPalette::Mid).lighter(100 + 12 * i));
        // A one-pixel pen draws a rectangle one pixel larger than its size, hence the extra -1 on
        // the right and bottom.
        painter.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
    }
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(kBand, kBand, -1 - kBand, -1 - kBand));
    if (layoutMode_ != 0) {
        return;
    }
    const QRect box = HeaderBox();
    painter.fillRect(box, colours.color(QPalette::Base));
    painter.setPen(colours.color(QPalette::Light));
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(colours.color(QPalette::Dark));
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());
    // Below 121 pixels nothing would be left of the clip once the reserve is taken off.
    if (box.width() < kTextRightReserve + 1) {
        return;
    }
    const QRect clip = box.adjusted(0, 0, -kTextRightReserve, 0);
    painter.setClipRect(clip);
    painter.setPen(colours.color(QPalette::Text));
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    QFont normal = font();
    normal.setWeight(QFont::Normal);
    const int ascent = QFontMetrics(bold).ascent();
    auto drawAt = [&](const QFont& f, int x, int y, const QString& text) {
        painter.setFont(f);
        // drawText wants the baseline, so adding the ascent lets callers give the top of the line.
        painter.drawText(QPoint(box.left() + x, box.top() + y + ascent), text);
    };
    drawAt(bold, 9, 4, subject_);
    drawAt(bold, 9, 23, from_);
    drawAt(normal, 10, 45, to_);
    // The date stands in the last 170 pixels before the reserve; a longer one starts earlier
    // so that it is never cut.
    const int dateWidth = std::max(170, QFontMetrics(normal).horizontalAdvance(date_) + 4);
    // At width 600 clip.right() is 473, so a date 160 wide starts at 303 and one 200 wide at 269.
    // box.left() is subtracted because drawAt adds it again.
    drawAt(normal, (clip.right() - dateWidth) - box.left(), 30, date_);
}

}  // namespace tarnwick::ui
