/*
 * Draws the mailbox tree and turns clicks and keys into changes of the MailboxTree model. The
 * model holds the truth about checks and selection; each change goes to it first, and
 * RefreshStates and ShowSelection then copy the outcome into the Qt items. items_ leads from a
 * model item to its Qt item, and the data under kItemRole leads back, so both must be set when an
 * item is inserted. CFileView only puts a frame around the tree.
 */
#include "ui/CFileView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/Artwork.h"
#include "ui/PlainText.h"

namespace tarnwick::ui {
namespace {

constexpr int kItemRole = Qt::UserRole + 1;

Qt::CheckState CheckStateOf(int stateImage) {
    // The remainder takes the disabled offset off, so a disabled item shows the same mark as an
    // enabled one.
    switch (stateImage % kDisabledStateOffset) {
        case kChecked:
            return Qt::Checked;
        case kPartlyChecked:
            return Qt::PartiallyChecked;
        default:
            return Qt::Unchecked;
    }
}

// Exposes the delegate's own layout so that a click can be placed on the box or the label.
class TreeDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QRect CheckRect(const QStyleOptionViewItem& base, const QModelIndex& index,
                    const QWidget* widget) const {
        QStyleOptionViewItem option = base;
        // Fills in the check mark, icon and text of this index; without them the style would not
        // know that there is a box to place.
        initStyleOption(&option, index);
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
    }
};

}  // namespace

CFileTreeCtrl::CFileTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("328");
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    // CheckBoxRect casts the delegate to TreeDelegate without a test, so no other kind of delegate
    // may be set on this tree.
    setItemDelegate(new TreeDelegate(this));
    setContextMenuPolicy(Qt::PreventContextMenu);
    setIconSize(QSize(16, 16));
}

TreeItem CFileTreeCtrl::ModelItem(const QTreeWidgetItem* item) const {
    return item == nullptr ? kNoTreeItem : item->data(0, kItemRole).value<TreeItem>();
}

QRect CFileTreeCtrl::CheckBoxRect(const QTreeWidgetItem* item) const {
    const QModelIndex index = indexFromItem(item);
    QStyleOptionViewItem option;
    // Starts from the tree's own font, icon size and style state, so that the computed box falls
    // where the painted one is.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return static_cast<const TreeDelegate*>(itemDelegate())->CheckRect(option, index, this);
}

TreeItem CFileTreeCtrl::InsertItem(TreeItem parent, InsertPosition position,
                                   const std::string& text, int image, int selectedImage) {
    const TreeItem item = model_.InsertItem(parent, position, text, image, selectedImage);
    // When the model refuses the item, no Qt item is made and the two stay in step.
    if (item == kNoTreeItem) {
        return item;
    }
    auto* view = new QTreeWidgetItem();
    view->setText(0, QString::fromStdString(text));
    view->setToolTip(0, PlainToolTip(view->text(0)));
    view->setIcon(0, TreeIcon(image));
    view->setData(0, kItemRole, QVariant::fromValue(item));
    // ItemIsUserCheckable is left out on purpose: the box is still drawn from its check state, but
    // Qt never toggles it by itself, so each change passes through the model.
    view->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QTreeWidgetItem* parentView = ViewItem(parent);
    // Any position other than First appends at the end. A parent without a Qt item, such as
    // kNoTreeItem, puts the new item at the top level.
    const bool first = position == InsertPosition::First;
    if (parentView == nullptr) {
        first ? insertTopLevelItem(0, view) : addTopLevelItem(view);
    } else {
        first ? parentView->insertChild(0, view) : parentView->addChild(view);
    }
    items_.insert(item, view);
    RefreshStates();
    return item;
}

void CFileTreeCtrl::SetCheck(TreeItem item, bool checked) {
    model_.SetCheck(item, checked);
    RefreshStates();
}

void CFileTreeCtrl::SelectItem(TreeItem item) {
    model_.SelectItem(item);
    ShowSelection();
}

void CFileTreeCtrl::Expand(TreeItem item) {
    model_.Expand(item);
    if (QTreeWidgetItem* view = ViewItem(item)) {
        view->setExpanded(true);
    }
}

void CFileTreeCtrl::DeleteAllItems() {
    model_.DeleteAllItems();
    // The map goes first, because clear() deletes the Qt items its pointers lead to.
    items_.clear();
    clear();
}

void CFileTreeCtrl::RefreshStates() {
    // Reads the state of every item again, not just the one that was touched, so that changes the
    // model makes to other items show as well.
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        it.value()->setData(0, Qt::CheckStateRole, CheckStateOf(model_.GetStateImage(it.key())));
    }
}

void CFileTreeCtrl::ShowSelection() {
    QTreeWidgetItem* view = ViewItem(model_.GetSelectedItem());
    // Skipping an item that is already current avoids needless selection work in Qt.
    if (view != nullptr && currentItem() != view) {
        setCurrentItem(view);
    }
}

void CFileTreeCtrl::ToggleByUser(TreeItem item) {
    if (item == kNoTreeItem) {
        return;
    }
    model_.ToggleCheckByUser(item);
    RefreshStates();
    ShowSelection();
}

void CFileTreeCtrl::mousePressEvent(QMouseEvent* event) {
    QTreeWidgetItem* view = itemAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || view == nullptr) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    const TreeItem item = ModelItem(view);
    // A press on the box does not reach the base class, so Qt neither selects nor expands
    // anything; ToggleByUser shows whatever selection the model then has.
    if (CheckBoxRect(view).contains(event->position().toPoint())) {
        ToggleByUser(item);
        return;
    }
    // Qt handles the press first; the model then takes the item, and the handler is called last,
    // when both agree on the selection.
    QTreeWidget::mousePressEvent(event);
    model_.SelectItem(item);
    ShowSelection();
    if (labelClicked_) {
        labelClicked_(kHitOnItemLabel, item);
    }
}

void CFileTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click on a box is a second click on it. On a label it
    // starts nothing more: the first press already asked for the listing, and a second ask
    // would only meet the busy message of the listing it started.
    QTreeWidgetItem* view = itemAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && view != nullptr &&
        CheckBoxRect(view).contains(event->position().toPoint())) {
        ToggleByUser(ModelItem(view));
    }
    // The base class is not called, because its double click would expand or collapse the item.
    event->accept();
}

void CFileTreeCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        ToggleByUser(ModelItem(currentItem()));
        return;
    }
    // The base class moves the current item first, so the model copies the place the key led to.
    // The label handler is not called for keys.
    QTreeWidget::keyPressEvent(event);
    model_.SelectItem(ModelItem(currentItem()));
}

void CFileTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();  // the tree has no context menu
}

CFileView::CFileView(QWidget* parent) : QWidget(parent), tree_(new CFileTreeCtrl(this)) {
    setObjectName("133");
    auto* layout = new QVBoxLayout(this);
    // The margin leaves free the pixel that paintEvent draws the frame on.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(tree_);
    setFocusProxy(tree_);
}

void CFileView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline drawn by drawRect reaches one pixel past the width and height it is
    // given. In a pane 100 wide the adjusted width is 99, which paints columns 0 to 99 and keeps
    // the right edge visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tarnwick::ui
