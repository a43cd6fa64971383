#pragma once
// The mailbox tree pane ("MBOX File View"): a tree view that only draws the MailboxTree model
// and reports clicks. A click on an item's check box (or the space bar) toggles it through the
// model's smart check; a click on its label tells the main window (message 1174).

#include <QHash>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QWidget>
#include <functional>

#include "core/MailboxTree.h"
#include "core/WindowMessage.h"

namespace tarnwick::ui {

class CFileTreeCtrl : public QTreeWidget, public TreePort {
    Q_OBJECT
  public:
    explicit CFileTreeCtrl(QWidget* parent = nullptr);

    // Called with (hit flags, item) when a label is clicked.
    void SetLabelClickHandler(std::function<void(std::uint64_t, TreeItem)> handler) {
        labelClicked_ = std::move(handler);
    }
    MailboxTree& Model() { return model_; }
    QTreeWidgetItem* ViewItem(TreeItem item) const { return items_.value(item, nullptr); }
    TreeItem ModelItem(const QTreeWidgetItem* item) const;
    // Where the check box of `item` is drawn, in viewport coordinates.
    QRect CheckBoxRect(const QTreeWidgetItem* item) const;

    TreeItem InsertItem(TreeItem parent, InsertPosition position, const std::string& text,
                        int image, int selectedImage) override;
    void SetItemData(TreeItem item, std::uint64_t value) override {
        model_.SetItemData(item, value);
    }
    std::uint64_t GetItemData(TreeItem item) const override { return model_.GetItemData(item); }
    void SetCheck(TreeItem item, bool checked) override;
    bool GetCheck(TreeItem item) const override { return model_.GetCheck(item); }
    TreeItem GetRootItem() const override { return model_.GetRootItem(); }
    TreeItem GetNextItem(TreeItem item) const override { return model_.GetNextItem(item); }
    TreeItem GetFirstCheckedItem() const override { return model_.GetFirstCheckedItem(); }
    std::size_t GetCheckedCount() const override { return model_.GetCheckedCount(); }
    std::string GetItemText(TreeItem item) const override { return model_.GetItemText(item); }
    TreeItem GetParentItem(TreeItem item) const override { return model_.GetParentItem(item); }
    TreeItem GetChildItem(TreeItem item) const override { return model_.GetChildItem(item); }
    TreeItem GetNextSiblingItem(TreeItem item) const override {
        return model_.GetNextSiblingItem(item);
    }
    std::size_t GetCount() const override { return model_.GetCount(); }
    void SelectItem(TreeItem item) override;
    TreeItem GetSelectedItem() const override { return model_.GetSelectedItem(); }
    void Expand(TreeItem item) override;
    void DeleteAllItems() override;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void ToggleByUser(TreeItem item);
    void RefreshStates();
    void ShowSelection();

    MailboxTree model_;
    QHash<TreeItem, QTreeWidgetItem*> items_;
    std::function<void(std::uint64_t, TreeItem)> labelClicked_;
};

// The pane: the tree inside a one-pixel frame.
class CFileView : public QWidget {
    Q_OBJECT
  public:
    explicit CFileView(QWidget* parent = nullptr);
    CFileTreeCtrl& Tree() { return *tree_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CFileTreeCtrl* tree_;
};

}  // namespace tarnwick::ui
