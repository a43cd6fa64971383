#include "launcher/CCarrowDlg.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <iostream>

#include "launcher/ConverterStart.h"
#include "launcher/DialogUnits.h"
#include "launcher/HelpPage.h"
#include "launcher/ProgInf.h"

// The icon lives in the resources of the dialog's static library; naming them here keeps the
// linker from dropping them. Outside any namespace, as Q_INIT_RESOURCE requires.
static void LoadLauncherResources() {
    Q_INIT_RESOURCE(enginepick);
}

namespace tarnwick::launcher {

namespace {

void Complain(const QString& line) {
    std::cerr << "enginepick: " << line.toLocal8Bit().constData() << std::endl;
}

}  // namespace

CCarrowDlg::CCarrowDlg(QString launcherFolder, QWidget* parent)
    : QDialog(parent), launcherFolder_(std::move(launcherFolder)) {
    LoadLauncherResources();
    setWindowTitle(QStringLiteral("VeltraneTools Outlook Launcher"));
    setWindowIcon(QIcon(QStringLiteral(":/enginepick/enginepick.png")));
    BuildControls();
    SetUpHelpLink();
    choice32_->setChecked(true);
    choice64_->setChecked(false);
}

void CCarrowDlg::BuildControls() {
    const DialogUnits units(fontMetrics());
    setFixedSize(units.X(223), units.Y(122));

    auto* group = new QGroupBox(QStringLiteral("Outlook Version:"), this);
    group->setGeometry(units.Rect(5, 10, 212, 86));

    // The radio buttons are children of the dialog, not of the group box, so that the layout
    // table's positions apply to all controls alike; the button group keeps them exclusive.
    choice32_ =
        new QRadioButton(QStringLiteral("32-bit(For 32 bit ms outlook install in system)"), this);
    choice32_->setObjectName(QStringLiteral("1000"));
    choice32_->setGeometry(units.Rect(12, 28, 159, 10));
    choice64_ =
        new QRadioButton(QStringLiteral("64-bit(For 64 bit ms outlook install in system)"), this);
    choice64_->setObjectName(QStringLiteral("1001"));
    choice64_->setGeometry(units.Rect(12, 57, 159, 10));
    // The desktop's font may be wider than the one the layout was drawn for: a choice keeps
    // its whole text as long as it fits inside the group box.
    const int widest = group->geometry().right() - units.X(12) - units.X(4);
    for (QRadioButton* choice : {choice32_, choice64_}) {
        choice->resize(std::min(std::max(choice->width(), choice->sizeHint().width()), widest),
                       choice->height());
    }
    auto* choices = new QButtonGroup(this);
    choices->setExclusive(true);
    choices->addButton(choice32_);
    choices->addButton(choice64_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(units.Rect(53, 104, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CCarrowDlg::OnOk);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(units.Rect(107, 103, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CCarrowDlg::SetUpHelpLink() {
    const DialogUnits units(fontMetrics());
    helpLink_ = new QPushButton(QStringLiteral("how to get ms outlook version in system"), this);
    helpLink_->setObjectName(QStringLiteral("1004"));
    helpLink_->setToolTip(QStringLiteral("how to Know MS Outlook Version"));
    helpLink_->setFlat(true);
    helpLink_->setAutoDefault(false);
    helpLink_->setCursor(Qt::PointingHandCursor);
    // Drawn as a link: link colour, underlined, no frame and no focus rectangle.
    helpLink_->setStyleSheet(QStringLiteral(
        "QPushButton { color: palette(link); text-decoration: underline; border: none;"
        " background: transparent; padding: 0px; outline: none; text-align: left; }"));
    helpLink_->move(units.X(37), units.Y(77));
    helpLink_->adjustSize();
    connect(helpLink_, &QPushButton::clicked, this, &CCarrowDlg::OnHelpLink);
}

void CCarrowDlg::OnHelpLink() {
    const QUrl page = HelpPageUrl(launcherFolder_);
    if (page.isEmpty()) {
        Complain(QStringLiteral("the help page %1 was not found")
                     .arg(QString::fromLatin1(kHelpPageName)));
        return;
    }
    if (!QDesktopServices::openUrl(page)) {
        Complain(QStringLiteral("no browser could open %1").arg(page.toString()));
    }
}

void CCarrowDlg::OnOk() {
    StartChosenBuild();
    accept();
}

void CCarrowDlg::StartChosenBuild() {
    const QString file = QDir(launcherFolder_).filePath(QString::fromLatin1(kProgInfName.data()));
    const ProgInfResult read = ReadProgInf(file.toStdString());
    if (read.status == ProgInfStatus::kUnreadable) {
        Complain(QStringLiteral("cannot read %1; nothing was started").arg(file));
        return;
    }
    if (read.status == ProgInfStatus::kNoSeparator) {
        Complain(QStringLiteral("%1 holds no \"*\" between the two program paths; nothing was "
                                "started")
                     .arg(file));
        return;
    }
    const bool first = choice32_->isChecked();
    const std::string& path = first ? read.paths.first : read.paths.second;
    QString reason;
    if (!StartConverter(path, &reason)) {
        Complain(
            QStringLiteral("%1 (the %2 choice in %3); nothing was started")
                .arg(reason, first ? QStringLiteral("32-bit") : QStringLiteral("64-bit"), file));
    }
}

}  // namespace tarnwick::launcher
