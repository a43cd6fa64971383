/*
 * Lets the user edit part of a SaveOptions and also describes those choices in one line. The
 * constructor fills the controls from the caller's object, which the dialog refers to for its
 * whole life, and OnOk reads them back. One table of switches drives the check boxes, the copy and
 * the summary, so a switch needs no code of its own in them. SizeInUnit likewise serves both the
 * split boxes and the summary, so they show a size alike.
 */
#include "ui/SaveOptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "output/MessageSelection.h"
#include "ui/MessageBoxes.h"

namespace tarnwick::ui {
namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;
// Worked out in 64 bits because kMegabyte already is; the default of ten gigabytes, 10737418240,
// would not fit in 32.
constexpr std::uint64_t kGigabyte = 1024 * kMegabyte;
constexpr int kMegabytes = 0;  // the unit box's entries
constexpr int kGigabytes = 1;
constexpr std::uint64_t kDefaultSplitBytes = 10 * kGigabyte;

constexpr const char* kDateHint =
    "Enter dates as YYYY-MM-DD (the start of that day, UTC), or with a time, as in "
    "2020-01-31T08:30+02:00. A message counts by its Date field, else by when it was received; "
    "one with neither is left out while a date is set.";

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The size in the unit it reads best in: whole gigabytes as such, anything else in megabytes
// (rounded up, so the dialog never offers a smaller limit than the one set).
std::pair<int, int> SizeInUnit(std::uint64_t bytes) {
    // Zero would come out as 0 GB, but both callers pass a size other than zero.
    if (bytes % kGigabyte == 0) {
        return {static_cast<int>(bytes / kGigabyte), kGigabytes};
    }
    // Adding one byte less than a megabyte before dividing rounds up: 1572864 bytes (1.5 MB) give
    // 2, while exactly 1048576 give 1.
    return {static_cast<int>((bytes + kMegabyte - 1) / kMegabyte), kMegabytes};
}

std::string SplitText(std::uint64_t bytes) {
    const auto [value, unit] = SizeInUnit(bytes);
    return std::to_string(value) + (unit == kGigabytes ? " GB" : " MB");
}

}  // namespace

// Each `field` returns a reference, so one entry serves for reading and for writing. It takes a
// non-const SaveOptions, which is why functions given a const one work on a copy. The lambdas
// capture nothing, as they must to convert to a plain function pointer.
const std::vector<SaveOptionSwitch>& SaveOptionSwitches() {
    static const std::vector<SaveOptionSwitch> switches = {
        {"SkipDuplicatesCheck", "Skip duplicate messages",
         [](SaveOptions& o) -> bool& { return o.selection.skipDuplicates; }},
        {"LabelsAsFoldersCheck", "Google Takeout labels as folders",
         [](SaveOptions& o) -> bool& { return o.labelsAsFolders; }},
        {"MailFolderTreeCheck", "Thunderbird folder tree",
         [](SaveOptions& o) -> bool& { return o.mailFolderTree; }},
    };
    return switches;
}

void CopyDialogOptions(const SaveOptions& from, SaveOptions& to) {
    SaveOptions source = from;
    to.selection = source.selection;
    to.pstSplitBytes = source.pstSplitBytes;
    // skipDuplicates has already come across with the selection; setting it again changes nothing.
    for (const SaveOptionSwitch& option : SaveOptionSwitches()) {
        option.field(to) = option.field(source);
    }
}

// Collects the parts first and joins them afterwards, so "; " stands only between two of them. A
// start date with duplicates skipped gives "From 2020-01-31; Skip duplicate messages".
std::string SaveOptionsSummary(const SaveOptions& options, bool pstKind) {
    SaveOptions copy = options;
    std::vector<std::string> parts;
    if (copy.selection.after) {
        parts.push_back("From " + MomentEditText(*copy.selection.after));
    }
    if (copy.selection.before) {
        parts.push_back("Before " + MomentEditText(*copy.selection.before));
    }
    for (const SaveOptionSwitch& option : SaveOptionSwitches()) {
        if (option.field(copy)) {
            parts.push_back(option.text);
        }
    }
    if (pstKind && copy.pstSplitBytes != 0) {
        parts.push_back("Split PST files at " + SplitText(copy.pstSplitBytes));
    }
    if (parts.empty()) {
        return "No options chosen";
    }
    std::string line = parts.front();
    for (std::size_t k = 1; k < parts.size(); ++k) {
        line += "; " + parts[k];
    }
    return line;
}

// Works in UTC whatever the local time zone: 1580428800 gives "2020-01-31", and one second later
// gives "2020-01-31T00:00:01Z". The longer form takes 20 characters and the closing null, well
// within the buffer.
std::string MomentEditText(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[32];
    const bool midnight = parts.tm_hour == 0 && parts.tm_min == 0 && parts.tm_sec == 0;
    std::strftime(text, sizeof text, midnight ? "%Y-%m-%d" : "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

SaveOptionsDlg::SaveOptionsDlg(SaveOptions& options, bool pstKind, QWidget* parent)
    : QDialog(parent), options_(options), pstKind_(pstKind) {
    setObjectName("SaveOptionsDlg");
    setWindowTitle("Save options");
    auto* layout = new QVBoxLayout(this);
    BuildDateRange(*layout);
    SaveOptions shown = options_;
    for (const SaveOptionSwitch& option : SaveOptionSwitches()) {
        auto* check = new QCheckBox(option.text, this);
        check->setObjectName(option.objectName);
        check->setChecked(option.field(shown));
        layout->addWidget(check);
        switches_.push_back(check);
    }
    BuildSplitRow(*layout, pstKind);
    layout->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OkButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SaveOptionsDlg::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // These boxes exist only once both Build methods have run, so the connections must come after
    // them. The boxes were ticked before they were connected, hence the call to ShowEnabled by
    // hand to set the first state.
    for (QCheckBox* check : {afterCheck_, beforeCheck_, splitCheck_}) {
        connect(check, &QCheckBox::toggled, this, &SaveOptionsDlg::ShowEnabled);
    }
    ShowEnabled();
    // At least 520 wide; the height of 0 leaves the height to the size hint.
    resize(sizeHint().expandedTo(QSize(520, 0)));
}

void SaveOptionsDlg::BuildDateRange(QVBoxLayout& layout) {
    auto* group = new QGroupBox("Only messages dated", this);
    auto* grid = new QGridLayout(group);
    const MessageSelection& selection = options_.selection;
    // Makes one line of the grid and hands its two widgets back through the reference parameters.
    // `name` is the stem of the object names, as in "AfterCheck" and "AfterEdit". A limit that is
    // not set gives an unticked box and an empty edit.
    const auto row = [&](int at, const char* name, const char* label,
                         const std::optional<std::time_t>& when, QCheckBox*& check,
                         QLineEdit*& edit) {
        check = new QCheckBox(label, group);
        check->setObjectName(QString(name) + "Check");
        check->setChecked(when.has_value());
        edit = new QLineEdit(group);
        edit->setObjectName(QString(name) + "Edit");
        edit->setPlaceholderText("YYYY-MM-DD");
        if (when) {
            edit->setText(Text(MomentEditText(*when)));
        }
        grid->addWidget(check, at, 0);
        grid->addWidget(edit, at, 1);
    };
    row(0, "After", "From", selection.after, afterCheck_, afterEdit_);
    row(1, "Before", "Before", selection.before, beforeCheck_, beforeEdit_);
    auto* hint = new QLabel(kDateHint, group);
    hint->setWordWrap(true);
    hint->setEnabled(false);  // shown greyed: an explanation, not a control
    // The hint spans both columns; extra width goes to the column of the edits.
    grid->addWidget(hint, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    layout.addWidget(group);
}

// The row is built for every kind, so the split members are never null when ShowEnabled and OnOk
// use them. For other kinds a note tells why it is greyed.
void SaveOptionsDlg::BuildSplitRow(QVBoxLayout& layout, bool pstKind) {
    auto* row = new QHBoxLayout();
    splitCheck_ = new QCheckBox("Split PST files larger than", this);
    splitCheck_->setObjectName("SplitCheck");
    splitCheck_->setChecked(options_.pstSplitBytes != 0);
    splitSize_ = new QSpinBox(this);
    splitSize_->setObjectName("SplitSize");
    // The lower end is 1 because a stored size of 0 means no splitting; a ticked box can therefore
    // never store 0.
    splitSize_->setRange(1, 1024 * 1024);
    splitUnit_ = new QComboBox(this);
    splitUnit_->setObjectName("SplitUnit");
    // The order must match kMegabytes and kGigabytes, since the index is set from and compared
    // with them.
    splitUnit_->addItems({"MB", "GB"});
    // With splitting off the boxes still need a size, so they show 10 GB, ready for when the user
    // ticks the box.
    const auto [value, unit] =
        SizeInUnit(options_.pstSplitBytes != 0 ? options_.pstSplitBytes : kDefaultSplitBytes);
    splitSize_->setValue(value);
    splitUnit_->setCurrentIndex(unit);
    row->addWidget(splitCheck_);
    row->addWidget(splitSize_);
    row->addWidget(splitUnit_);
    row->addStretch();
    layout.addLayout(row);
    if (!pstKind) {
        auto* note = new QLabel("Splitting applies to Save as PST only.", this);
        note->setObjectName("SplitNote");
        note->setEnabled(false);
        layout.addWidget(note);
    }
}

// Size and unit need both the PST kind and the tick. Disabling an edit leaves its text alone, so
// clearing a date box and ticking it again brings the date back.
void SaveOptionsDlg::ShowEnabled() {
    afterEdit_->setEnabled(afterCheck_->isChecked());
    beforeEdit_->setEnabled(beforeCheck_->isChecked());
    splitCheck_->setEnabled(pstKind_);
    splitSize_->setEnabled(pstKind_ && splitCheck_->isChecked());
    splitUnit_->setEnabled(pstKind_ && splitCheck_->isChecked());
}

// Nothing is written to options_ until both dates have passed. An early return keeps the dialog
// open with the user's entries in place, and a later Cancel still changes nothing.
void SaveOptionsDlg::OnOk() {
    MessageSelection selection = options_.selection;
    // Reads one limit into `into`; false means the user has been told and OK must stop. The reset
    // drops the value copied from options_, so a cleared box means no limit even if its edit still
    // holds text.
    const auto take = [this](QCheckBox* check, QLineEdit* edit, const char* name,
                             std::optional<std::time_t>& into) {
        into.reset();
        if (!check->isChecked()) {
            return true;
        }
        into = ParseIsoMoment(edit->text().trimmed().toStdString());
        if (!into) {
            ShowBox(this, QString("\"%1\" is not a date. Enter it as YYYY-MM-DD, for example "
                                  "2020-01-31.")
                              .arg(name));
            edit->setFocus();
            return false;
        }
        return true;
    };
    // The first bad date ends the check, so the user gets one message at a time with the focus in
    // the edit to correct.
    if (!take(afterCheck_, afterEdit_, "From", selection.after) ||
        !take(beforeCheck_, beforeEdit_, "Before", selection.before)) {
        return;
    }
    // Equal moments are refused too: "Before" is exclusive, so 2020-01-31 for both leaves nothing,
    // while "Before" 2020-02-01 leaves that one day.
    if (selection.after && selection.before && *selection.after >= *selection.before) {
        ShowBox(this,
                "The date range is empty: \"From\" must be earlier than \"Before\", or no "
                "message would be saved.");
        afterEdit_->setFocus();
        return;
    }
    // Only the dates are taken from the local copy; its skipDuplicates is still the old value, and
    // the loop below sets that from its check box.
    options_.selection.after = selection.after;
    options_.selection.before = selection.before;
    // The constructor added one box per table row, so k is valid in both.
    for (std::size_t k = 0; k < switches_.size(); ++k) {
        SaveOptionSwitches()[k].field(options_) = switches_[k]->isChecked();
    }
    // A split size chosen while the kind is no PST is kept as it was: the box was not offered.
    if (pstKind_) {
        const std::uint64_t unit = splitUnit_->currentIndex() == kGigabytes ? kGigabyte : kMegabyte;
        // Widened before multiplying, as 10 times a gigabyte would not fit in an int. An unticked
        // box stores 0, which turns splitting off.
        options_.pstSplitBytes =
            splitCheck_->isChecked() ? static_cast<std::uint64_t>(splitSize_->value()) * unit : 0;
    }
    accept();
}

}  // namespace tarnwick::ui
