#pragma once
// The mailbox tree model: items with text, images and item data, and a check record per item
// with "smart check" (a parent counts as checked exactly when all its descendants are). The GUI
// view draws it and reports clicks; jobs and tests use it through TreePort.

#include <cstdint>
#include <string>
#include <vector>

#include "core/TreePort.h"

namespace tarnwick {

// The image beside an item's check box: 1 unchecked, 2 checked, 3 partly checked; +4 when the
// item is disabled; +8 right after the user clicked the box.
enum StateImage : int { kUnchecked = 1, kChecked = 2, kPartlyChecked = 3 };
inline constexpr int kDisabledStateOffset = 4;
inline constexpr int kClickedStateOffset = 8;

class MailboxTree : public TreePort {
  public:
    TreeItem InsertItem(TreeItem parent, InsertPosition position, const std::string& text,
                        int image, int selectedImage) override;
    void SetItemData(TreeItem item, std::uint64_t data) override;
    std::uint64_t GetItemData(TreeItem item) const override;
    void SetCheck(TreeItem item, bool checked) override;
    bool GetCheck(TreeItem item) const override;
    TreeItem GetRootItem() const override { return firstRoot_; }
    TreeItem GetNextItem(TreeItem item) const override;
    TreeItem GetFirstCheckedItem() const override;
    std::size_t GetCheckedCount() const override;
    std::string GetItemText(TreeItem item) const override;
    TreeItem GetParentItem(TreeItem item) const override;
    TreeItem GetChildItem(TreeItem item) const override;
    TreeItem GetNextSiblingItem(TreeItem item) const override;
    std::size_t GetCount() const override { return nodes_.size(); }
    void SelectItem(TreeItem item) override;
    TreeItem GetSelectedItem() const override { return selected_; }
    void Expand(TreeItem item) override;
    void DeleteAllItems() override;

    // What the view needs beyond the port.
    int GetItemImage(TreeItem item) const;
    int GetSelectedImage(TreeItem item) const;
    bool IsExpanded(TreeItem item) const;
    int GetStateImage(TreeItem item) const;
    void SetEnabled(TreeItem item, bool enabled);
    // A click on the check box (or the space bar): the opposite of the item's own flag, so a
    // partly checked parent becomes checked; the item is selected too.
    void ToggleCheckByUser(TreeItem item);

  private:
    struct Node {
        TreeItem parent = kNoTreeItem;
        TreeItem firstChild = kNoTreeItem;
        TreeItem lastChild = kNoTreeItem;  // so that appending never walks the siblings
        TreeItem nextSibling = kNoTreeItem;
        std::string text;
        int image = 0;
        int selectedImage = 0;
        std::uint64_t data = 0;
        bool ownChecked = false;
        bool enabled = true;
        bool expanded = false;
        bool clicked = false;
        std::size_t descendants = 0;
        std::size_t checkedDescendants = 0;
    };

    Node* Find(TreeItem item);
    const Node* Find(TreeItem item) const;
    void SetSubtree(TreeItem item, bool checked);
    void LinkChild(TreeItem parent, TreeItem child, InsertPosition position);

    // Handles count on across DeleteAllItems so that a stale handle never finds a new item.
    std::vector<Node> nodes_;
    TreeItem firstHandle_ = 1;
    TreeItem firstRoot_ = kNoTreeItem;
    TreeItem lastRoot_ = kNoTreeItem;
    TreeItem selected_ = kNoTreeItem;
};

}  // namespace tarnwick
