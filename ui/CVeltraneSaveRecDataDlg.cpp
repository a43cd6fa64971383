/*
 * Builds the save window in code and joins its widgets to a SaveDialogModel. Buttons are kept in
 * one map by control id, so a click handler needs only the id and ShowModel can refresh them in a
 * single loop. Typed path text goes to the model on each edit, without a refresh. Two option
 * objects are in play: the options dialog works on chosen_, while the caller's options_ is handed
 * on only in OnOk, so Cancel leaves it as it was.
 */
#include "ui/CVeltraneSaveRecDataDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "ui/MessageBoxes.h"
#include "ui/Pickers.h"
#include "ui/SaveOptionsDlg.h"

namespace tarnwick::ui {
namespace {

// The error_code overload makes a failed query, such as an unreadable parent folder, answer false
// instead of throwing. An empty path answers false without asking the disk.
bool ExistsOnDisk(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::exists(path, ignored);
}

bool IsFolderOnDisk(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

// A linear search through the control table; an id that is not in it gives an empty caption rather
// than an error.
const char* TextOf(int id) {
    for (const SaveDialogControlInfo& info : SaveDialogControls()) {
        if (info.id == id) {
            return info.text;
        }
    }
    return "";
}

}  // namespace

// options is held by reference and must outlive the dialog; chosen_ starts as a copy of it.
CVeltraneSaveRecDataDlg::CVeltraneSaveRecDataDlg(SaveOptions& options, QWidget* parent)
    : QDialog(parent), options_(options), chosen_(options) {
    setObjectName("331");
    setWindowTitle(kSaveDialogCaption);
    auto* layout = new QVBoxLayout(this);

    // "Add" frames the PST choices; the "Save as PST" radio stands where its caption would.
    auto* pstGroup = new QGroupBox(this);
    auto* pstLayout = new QVBoxLayout(pstGroup);
    choices_[kSaveAsPstRadio] = AddChoice(kSaveAsPstRadio, true);
    pstLayout->addWidget(choices_[kSaveAsPstRadio]);
    // The first two ids become radio buttons and the last a check box, each set in by 20 pixels
    // under the PST radio. AddChoice makes them children of the dialog, and the layout then moves
    // them into the group box.
    for (int id : {kSeparatePstRadio, kSinglePstRadio, kAttachToOutlookCheck}) {
        choices_[id] = AddChoice(id, id != kAttachToOutlookCheck);
        auto* indented = new QHBoxLayout();
        indented->addSpacing(20);
        indented->addWidget(choices_[id]);
        pstLayout->addLayout(indented);
    }
    layout->addWidget(pstGroup);

    auto* kinds = new QHBoxLayout();
    for (int id : {kSaveAsEmlRadio, kSaveAsMsgRadio, kSaveAsRtfRadio, kSaveAsHtmlRadio}) {
        choices_[id] = AddChoice(id, true);
        kinds->addWidget(choices_[id]);
    }
    layout->addLayout(kinds);

    auto* folderGroup = new QGroupBox("Select folder path to save files", this);
    auto* folderLayout = new QVBoxLayout(folderGroup);
    auto* pathRow = new QHBoxLayout();
    destination_ = new QLineEdit(folderGroup);
    destination_->setObjectName(QString::number(kDestinationEdit));
    auto* browse = new QPushButton("...", folderGroup);
    browse->setObjectName(QString::number(kBrowseButton));
    // A push button in a dialog is auto-default unless told otherwise, and would click itself on
    // Enter while it has the focus, before keyPressEvent below could swallow the key.
    browse->setAutoDefault(false);
    pathRow->addWidget(destination_);
    pathRow->addWidget(browse);
    folderLayout->addLayout(pathRow);
    choices_[kKeepHierarchyCheck] = AddChoice(kKeepHierarchyCheck, false);
    folderLayout->addWidget(choices_[kKeepHierarchyCheck]);
    layout->addWidget(folderGroup);

    auto* hidden = new QPushButton(this);
    hidden->setObjectName(QString::number(kHiddenButton));
    hidden->hide();
    auto* buttons = new QHBoxLayout();
    auto* more = new QPushButton("Options\u2026", this);
    more->setObjectName("OptionsButton");
    more->setAutoDefault(false);
    buttons->addWidget(more);
    optionsSummary_ = new QLabel(this);
    optionsSummary_->setObjectName("OptionsSummary");
    optionsSummary_->setEnabled(false);
    optionsSummary_->setWordWrap(true);  // many options take two lines, not a wider dialog
    buttons->addWidget(optionsSummary_, 1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName(QString::number(kOkButton));
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName(QString::number(kCancelButton));
    for (QPushButton* b : {ok, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // textEdited fires for typing but not for setText, so ShowModel can write the field without
    // the text coming back here.
    connect(destination_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.SetDestinationText(text.toStdString()); });
    connect(browse, &QPushButton::clicked, this, &CVeltraneSaveRecDataDlg::OnBrowse);
    connect(more, &QPushButton::clicked, this, &CVeltraneSaveRecDataDlg::OnOptions);
    connect(ok, &QPushButton::clicked, this, &CVeltraneSaveRecDataDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must follow the creation of all controls, because it uses destination_ and optionsSummary_
    // as well as the map.
    ShowModel();
    resize(560, 330);
}

// The caller has to store the returned button in choices_ under the same id, or ShowModel will not
// refresh it.
QAbstractButton* CVeltraneSaveRecDataDlg::AddChoice(int id, bool radio) {
    QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton(this))
                                    : static_cast<QAbstractButton*>(new QCheckBox(this));
    button->setObjectName(QString::number(id));
    button->setText(TextOf(id));
    // The model keeps the choice exclusive, as every radio stands in a group of its own.
    button->setAutoExclusive(false);
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnClicked(id); });
    return button;
}

// Qt has already toggled a check box when clicked arrives; ShowModel then overwrites that with the
// model's answer, so a click the model does not take up is undone on screen.
void CVeltraneSaveRecDataDlg::OnClicked(int id) {
    model_.Click(id);
    ShowModel();
}

void CVeltraneSaveRecDataDlg::ShowModel() {
    for (auto& [id, button] : choices_) {
        const ControlState state = model_.State(id);
        button->setChecked(state.checked);
        button->setEnabled(state.enabled);
    }
    const ControlState edit = model_.State(kDestinationEdit);
    destination_->setEnabled(edit.enabled);
    // setText moves the cursor to the end, so the field is written only when its text really
    // differs.
    if (destination_->text().toStdString() != model_.DestinationText()) {
        destination_->setText(QString::fromStdString(model_.DestinationText()));
    }
    optionsSummary_->setText(
        QString::fromStdString(SaveOptionsSummary(chosen_, model_.State(kSaveAsPstRadio).checked)));
}

void CVeltraneSaveRecDataDlg::OnOptions() {
    SaveOptionsDlg dialog(chosen_, model_.State(kSaveAsPstRadio).checked, this);
    dialog.exec();
    ShowModel();
}

// The picked text goes to the model whatever it is, with the two disk checks passed in as
// functions. The refresh follows with or without a message, since the path may have changed.
void CVeltraneSaveRecDataDlg::OnBrowse() {
    const QString picked = CurrentPickers().folder(this, kPickerTitle);
    if (const auto message =
            model_.ApplyPickedFolder(picked.toStdString(), ExistsOnDisk, IsFolderOnDisk)) {
        ShowBox(this, QString::fromStdString(*message));
    }
    ShowModel();
}

void CVeltraneSaveRecDataDlg::OnOk() {
    model_.SetDestinationText(destination_->text().toStdString());
    // A message means the dialog stays open and chosen_ is not copied.
    if (const auto message = model_.PressOk(options_, ExistsOnDisk)) {
        ShowBox(this, QString::fromStdString(*message));
        return;
    }
    // Assigning chosen_ as a whole would also bring back its other fields as they were when the
    // dialog was built.
    CopyDialogOptions(chosen_, options_);
    accept();
}

// QDialog's own handler would press the default button on Enter and reject on Escape; accepting
// the event here also stops it from travelling to the parent.
void CVeltraneSaveRecDataDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace tarnwick::ui
