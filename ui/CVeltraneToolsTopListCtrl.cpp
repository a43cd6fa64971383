/*
 * Feeds a table view from two vectors: rows_ holds what the view has been told of, pending_ what
 * has arrived since. Flush moves the second onto the end of the first, run by a timer or by a
 * caller that needs the view up to date. Count and Row look across both, while rowCount and data
 * see rows_ alone, so a row keeps its number when it moves. The table view adds column setup,
 * scrolling and click reporting on top.
 */
#include "ui/CVeltraneToolsTopListCtrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <array>

#include "ui/Artwork.h"
#include "ui/PlainText.h"

namespace tarnwick::ui {
namespace {

struct Column {
    const char* header;
    int width;
};
// The position here is the model's column number, so the order must match the cases in CellText.
constexpr std::array<Column, 6> kColumns{{
    {"", 24},
    {"", 24},
    {"To", 300},
    {"From", 300},
    {"Subject", 300},
    {"Arrival Date/Time", 200},
}};
constexpr int kFixedColumns = 3;

// Column 0 yields the file name, which is seen only as a tooltip; the default case serves the date
// column.
QString CellText(const MessageListRow& row, int column) {
    switch (column) {
        case 0:
            return QString::fromStdString(row.fileName);
        case 1:
            return row.hasAttachments ? QStringLiteral("Attachment") : QString();
        case 2:
            return QString::fromStdString(row.to);
        case 3:
            return QString::fromStdString(row.from);
        case 4:
            return QString::fromStdString(row.subject);
        default:
            return QString::fromStdString(row.date);
    }
}

}  // namespace

MessageListModel::MessageListModel(QObject* parent) : QAbstractTableModel(parent) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(50);
    connect(&flushTimer_, &QTimer::timeout, this, &MessageListModel::Flush);
}

// With 100 rows in rows_ and 20 pending, row 105 is pending_[5] and row 120 gives null. The
// pointer holds only until the next Append, Flush or Clear, which may move or destroy the rows.
const MessageListRow* MessageListModel::Row(std::size_t row) const {
    if (row < rows_.size()) {
        return &rows_[row];
    }
    row -= rows_.size();
    return row < pending_.size() ? &pending_[row] : nullptr;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    // Rows still pending are refused here, as the view has not been told of them.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const MessageListRow& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            // The two icon columns are too narrow for text; their text is in the tooltip.
            return column < 2 ? QVariant() : QVariant(CellText(row, column));
        case Qt::ToolTipRole: {
            const QString text = CellText(row, column);
            return text.isEmpty() ? QVariant() : QVariant(PlainToolTip(text));
        }
        case Qt::DecorationRole:
            if (column == 0) {
                return MessageIcon();
            }
            if (column == 1 && row.hasAttachments) {
                return AttachmentMarkIcon();
            }
            return {};
        default:
            return {};
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(kColumns[static_cast<std::size_t>(section)].header);
    }
    if (role == Qt::DecorationRole && section < 2) {
        return section == 0 ? MessageIcon() : AttachmentMarkIcon();
    }
    return {};
}

void MessageListModel::Clear() {
    flushTimer_.stop();
    // The reset makes attached views drop their indexes and selection, which would otherwise point
    // at deleted rows.
    beginResetModel();
    rows_.clear();
    pending_.clear();
    endResetModel();
}

void MessageListModel::Append(const MessageListRow& row) {
    pending_.push_back(row);
    // A running timer is left alone: restarting it on each row would put the flush off for as long
    // as rows kept coming faster than the interval.
    if (!flushTimer_.isActive()) {
        flushTimer_.start();
    }
}

void MessageListModel::Flush() {
    flushTimer_.stop();
    // An insertion of no rows would announce a last row before the first.
    if (pending_.empty()) {
        return;
    }
    const int first = static_cast<int>(rows_.size());
    // The last row is inclusive: 100 shown and 20 pending announce 100 to 119. rows_ may change
    // only between the begin and end calls.
    beginInsertRows({}, first, first + static_cast<int>(pending_.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_.clear();
    endInsertRows();
}

CVeltraneToolsTopListCtrl::CVeltraneToolsTopListCtrl(QWidget* parent) : QTableView(parent) {
    setObjectName("331");
    setModel(&model_);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);  // arrows move between rows; Tab goes on to the next pane
    setWordWrap(false);
    setIconSize(QSize(16, 16));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for all rows, so none has to be measured from its contents.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    // A style's own minimum could be wider than the 24-pixel icon columns.
    header->setMinimumSectionSize(16);
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const int column = static_cast<int>(c);
        // Header sections exist only once a model supplies columns, so this loop must come after
        // setModel.
        header->setSectionResizeMode(
            column, column < kFixedColumns ? QHeaderView::Fixed : QHeaderView::Interactive);
        header->resizeSection(column, kColumns[c].width);
    }
}

// Without the flush a row still pending would have no valid index and the scroll would do nothing.
void CVeltraneToolsTopListCtrl::EnsureRowVisible(std::size_t row) {
    model_.Flush();
    scrollTo(model_.index(static_cast<int>(row), 2));
}

// Finds pending rows too; -1 stands for a row past the end.
std::int64_t CVeltraneToolsTopListCtrl::RowItemData(std::size_t row) const {
    const MessageListRow* shown = model_.Row(row);
    return shown != nullptr ? shown->itemData : -1;
}

void CVeltraneToolsTopListCtrl::mousePressEvent(QMouseEvent* event) {
    // The base class goes first so that the selection has already moved when the handler runs.
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && rowClicked_) {
        rowClicked_(static_cast<std::size_t>(index.row()));
    }
}

CVeltraneQuillonView::CVeltraneQuillonView(QWidget* parent)
    : QWidget(parent), list_(new CVeltraneToolsTopListCtrl(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    // Focus given to this wrapper passes to the list, so the arrow keys work at once.
    setFocusProxy(list_);
}

}  // namespace tarnwick::ui
