#pragma once
// The mailbox tree as the jobs see it: items with text, images, item data and tri-state check
// boxes whose parents follow their descendants. MailboxTree is the model; a GUI host hands the
// jobs a proxy that carries every call over to its UI thread and waits for it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

using TreeItem = std::uint64_t;
inline constexpr TreeItem kNoTreeItem = 0;

enum class InsertPosition { First, Last };

class TreePort {
  public:
    virtual ~TreePort() = default;

    virtual TreeItem InsertItem(TreeItem parent, InsertPosition position, const std::string& text,
                                int image, int selectedImage) = 0;
    virtual void SetItemData(TreeItem item, std::uint64_t data) = 0;
    virtual std::uint64_t GetItemData(TreeItem item) const = 0;
    virtual void SetCheck(TreeItem item, bool checked) = 0;
    virtual bool GetCheck(TreeItem item) const = 0;
    virtual TreeItem GetRootItem() const = 0;
    virtual TreeItem GetNextItem(TreeItem item) const = 0;
    virtual TreeItem GetFirstCheckedItem() const = 0;
    virtual std::size_t GetCheckedCount() const = 0;
    virtual std::string GetItemText(TreeItem item) const = 0;
    virtual TreeItem GetParentItem(TreeItem item) const = 0;
    virtual TreeItem GetChildItem(TreeItem item) const = 0;
    virtual TreeItem GetNextSiblingItem(TreeItem item) const = 0;
    virtual std::size_t GetCount() const = 0;
    virtual void SelectItem(TreeItem item) = 0;
    virtual TreeItem GetSelectedItem() const = 0;
    virtual void Expand(TreeItem item) = 0;
    virtual void DeleteAllItems() = 0;
};

}  // namespace tarnwick
