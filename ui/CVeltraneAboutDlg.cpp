/*
 * Builds the About box in its constructor and lets the mouse drag it. Banner paints the heading
 * picture, and LinkButton makes the flat buttons that hand an address to the desktop's browser or
 * mail program. The press handler stores the offset that the move handler subtracts, so the two
 * must use the same coordinates.
 */
#include "ui/CVeltraneAboutDlg.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/AppText.h"
#include "ui/Artwork.h"

#ifndef TARNWICK_VERSION
// Used when the build defines no version; the dialog then reads "Version unknown".
#define TARNWICK_VERSION "unknown"
#endif

namespace tarnwick::ui {
namespace {

QPixmap Banner(const QColor& colour) {
    QPixmap banner(526, 104);
    QPainter painter(&banner);
    QLinearGradient gradient(0, 0, 526, 0);
    gradient.setColorAt(0, colour.darker(160));
    gradient.setColorAt(1, colour.lighter(130));
    // A new QPixmap has undefined content, so the fill covers all of it before the icon and text
    // are drawn. The icon's y of 36 centres it: (104 - 32) / 2.
    painter.fillRect(banner.rect(), gradient);
    painter.drawPixmap(16, 36, RibbonIcon(9).pixmap(32, 32));
    painter.setPen(Qt::white);
    QFont font("Arial");
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(60, 0, 460, 104), Qt::AlignVCenter, "Tarnwick");
    return banner;
}

QPushButton* LinkButton(QWidget* parent, const char* id, const QString& text, const char* url,
                        const QString& tooltip) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(
        "QPushButton { color: palette(link); text-decoration: underline;"
        " border: none; text-align: left; }");
    // Keeps the button as wide as its text; otherwise the layout would stretch it and the empty
    // space beside the link would be clickable.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The lambda keeps the pointer, not the text, so url must outlive the dialog, as the string
    // constants passed below do.
    QObject::connect(button, &QPushButton::clicked, parent,
                     [url] { QDesktopServices::openUrl(QUrl(url)); });
    return button;
}

}  // namespace

CVeltraneAboutDlg::CVeltraneAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("100");
    setWindowTitle(kApplicationTitle);
    auto* layout = new QVBoxLayout(this);
    auto* banner = new QLabel(this);
    banner->setPixmap(Banner(palette().color(QPalette::Highlight)));
    layout->addWidget(banner);

    QFont titleFont("Arial");
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    auto* title = new QLabel(kApplicationTitle, this);
    title->setObjectName("1027");
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* version = new QLabel(QString("Version %1").arg(TARNWICK_VERSION), this);
    version->setObjectName("Version");
    layout->addWidget(version);

    layout->addWidget(
        LinkButton(this, "1002", "tarnwick.example.org", kMakerWebSite, "Company website"));
    layout->addWidget(LinkButton(this, "1003", "support@tarnwick.example.org", kSupportMail,
                                 "Support email address"));
    layout->addWidget(
        LinkButton(this, "1010", "sales@tarnwick.example.org", kSalesMail, "Sales email address"));
    auto* notice = new QLabel("Copyright (C) Tarnwick developers. All rights reserved.", this);
    notice->setObjectName("1026");
    notice->setFont(titleFont);
    layout->addWidget(notice);
    auto* rule = new QLabel(QString(70, '_'), this);
    layout->addWidget(rule);
    auto* okRow = new QHBoxLayout();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    okRow->addStretch();
    okRow->addWidget(ok);
    layout->addLayout(okRow);
}

void CVeltraneAboutDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // With the pointer at (500, 300) and the frame at (400, 250) the offset is (100, 50); a
        // move to (520, 310) then puts the frame at (420, 260). The frame's corner is used because
        // move() places the frame too.
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void CVeltraneAboutDlg::mouseMoveEvent(QMouseEvent* event) {
    // Move events report held buttons in buttons(); button() is NoButton for them.
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPosition().toPoint() - dragOffset_);
    }
    QDialog::mouseMoveEvent(event);
}

}  // namespace tarnwick::ui
