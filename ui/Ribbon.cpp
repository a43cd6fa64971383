/*
 * Builds the ribbon from a fixed command table. The constructor walks the table once, opens a
 * framed panel whenever the panel name changes and adds one tool button per row. A click leaves as
 * CommandTriggered with the row's id; the ribbon itself carries out no command. Button() finds a
 * button again by the id kept as its object name.
 */
#include "ui/Ribbon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/Artwork.h"

namespace tarnwick::ui {

// Rows of one panel must stay together: the constructor compares each row only with the one
// before, so a panel name that came back later would open a second panel.
const std::vector<RibbonCommand>& RibbonCommands() {
    static const std::vector<RibbonCommand> commands{
        {"Tarnwick", "Open", 313, 0, "Open Mbox file"},
        {"Tarnwick", "Stop", 314, 1, "Stop running process"},
        {"Tarnwick", "Save", 315, 2, "Save recovered data"},
        {"Save & Log Snapshot", "Load", 317, 6, "Load Snapshot"},
        {"Save & Log Snapshot", "Save", 318, 7, "Save Snapshot"},
        {"About Tarnwick", "Help", 319, 8, "Help for Tarnwick"},
        {"About Tarnwick", "About", 320, 9, "About Tarnwick"},
    };
    return commands;
}

namespace {

// Returns the framed panel and hands its still empty button row back through `buttons`; the caller
// fills that row, which sits above the caption.
QWidget* MakePanel(QWidget* parent, const QString& caption, QHBoxLayout*& buttons) {
    auto* panel = new QFrame(parent);
    panel->setObjectName("RibbonPanel");
    panel->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(0);
    buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    column->addLayout(buttons);
    auto* label = new QLabel(caption, panel);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName("RibbonPanelCaption");
    column->addWidget(label);
    return panel;
}

}  // namespace

Ribbon::Ribbon(QWidget* parent) : QWidget(parent) {
    setObjectName("59398");
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 4);
    outer->setSpacing(2);

    auto* top = new QHBoxLayout();
    // The application button: a round button with no caption and no menu.
    auto* appButton = new QToolButton(this);
    appButton->setObjectName("RibbonApplicationButton");
    appButton->setFixedSize(42, 42);
    appButton->setIcon(RibbonIcon(9));
    appButton->setIconSize(QSize(32, 32));
    appButton->setAutoRaise(true);
    appButton->setFocusPolicy(Qt::NoFocus);
    top->addWidget(appButton);
    auto* category = new QLabel("Tarnwick", this);
    category->setObjectName("RibbonCategory");
    QFont bold = category->font();
    bold.setBold(true);
    category->setFont(bold);
    top->addWidget(category);
    top->addStretch();
    outer->addLayout(top);

    auto* panels = new QHBoxLayout();
    panels->setSpacing(6);
    QString currentPanel;
    QHBoxLayout* row = nullptr;
    for (const RibbonCommand& command : RibbonCommands()) {
        // `currentPanel` starts empty, so the first row always opens a panel and `row` is set
        // before a button is added to it.
        if (currentPanel != command.panel) {
            currentPanel = command.panel;
            panels->addWidget(MakePanel(this, currentPanel, row));
        }
        auto* button = new QToolButton(this);
        button->setObjectName(QString::number(command.id));
        button->setText(command.caption);
        button->setToolTip(command.tooltip);
        button->setIcon(RibbonIcon(command.image));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setMinimumWidth(52);
        button->setFocusPolicy(Qt::StrongFocus);
        const int id = command.id;
        connect(button, &QToolButton::clicked, this, [this, id] { emit CommandTriggered(id); });
        // The row already belongs to the panel's layout, so adding the button makes the panel its
        // parent; buttons_ only keeps a pointer for Button().
        row->addWidget(button);
        buttons_.push_back(button);
    }
    panels->addStretch();
    outer->addLayout(panels);
}

// Compares ids as text, so 315 finds the button named "315". An id with no button gives null.
QToolButton* Ribbon::Button(int id) const {
    for (QToolButton* button : buttons_) {
        if (button->objectName() == QString::number(id)) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace tarnwick::ui
