/*
 * Keeps every item in one vector and links items by handle rather than by pointer, so the vector
 * can move its nodes as it grows without breaking a link. Find turns a handle into its node, and
 * the look-ups answer a neutral value when there is none. A node holds its own check flag beside
 * counts over all its descendants; SetCheck writes the item's subtree first and then carries the
 * change up to the root, so reading one item's state needs no walk. A node pointer must not be
 * kept across InsertItem or DeleteAllItems.
 */
#include "core/MailboxTree.h"

#include <algorithm>

namespace tarnwick {

// A handle less firstHandle_ is the index into nodes_. With firstHandle_ 4 and two nodes, handles
// 4 and 5 are found, while 3 and 6 give null.
MailboxTree::Node* MailboxTree::Find(TreeItem item) {
    if (item < firstHandle_ || item - firstHandle_ >= nodes_.size()) {
        return nullptr;
    }
    return &nodes_[item - firstHandle_];
}

const MailboxTree::Node* MailboxTree::Find(TreeItem item) const {
    return const_cast<MailboxTree*>(this)->Find(item);
}

TreeItem MailboxTree::InsertItem(TreeItem parent, InsertPosition position, const std::string& text,
                                 int image, int selectedImage) {
    if (parent != kNoTreeItem && Find(parent) == nullptr) {
        return kNoTreeItem;
    }
    // Worked out before the push, while the size is still the index the new node will get.
    const TreeItem item = firstHandle_ + nodes_.size();
    Node node;
    node.parent = parent;
    node.text = text;
    node.image = image;
    node.selectedImage = selectedImage;
    nodes_.push_back(node);
    LinkChild(parent, item, position);
    // The new item starts unchecked: each ancestor gains one descendant, none checked.
    for (TreeItem up = parent; up != kNoTreeItem; up = Find(up)->parent) {
        Node* ancestor = Find(up);
        ++ancestor->descendants;
        ancestor->ownChecked = ancestor->checkedDescendants == ancestor->descendants;
    }
    return item;
}

// The child must already be in nodes_, because it is looked up here without a null test. `first`
// and `last` refer to the parent's fields, or to the tree's own for a root item, so one body
// serves both kinds of list. A position other than First appends.
void MailboxTree::LinkChild(TreeItem parent, TreeItem child, InsertPosition position) {
    Node* parentNode = parent == kNoTreeItem ? nullptr : Find(parent);
    TreeItem& first = parentNode == nullptr ? firstRoot_ : parentNode->firstChild;
    TreeItem& last = parentNode == nullptr ? lastRoot_ : parentNode->lastChild;
    if (first == kNoTreeItem) {
        first = last = child;
        return;
    }
    if (position == InsertPosition::First) {
        Find(child)->nextSibling = first;
        first = child;
        return;
    }
    Find(last)->nextSibling = child;
    last = child;
}

void MailboxTree::SetItemData(TreeItem item, std::uint64_t data) {
    if (Node* node = Find(item)) {
        node->data = data;
    }
}

std::uint64_t MailboxTree::GetItemData(TreeItem item) const {
    const Node* node = Find(item);
    return node == nullptr ? 0 : node->data;
}

std::string MailboxTree::GetItemText(TreeItem item) const {
    const Node* node = Find(item);
    return node == nullptr ? std::string() : node->text;
}

TreeItem MailboxTree::GetParentItem(TreeItem item) const {
    const Node* node = Find(item);
    return node == nullptr ? kNoTreeItem : node->parent;
}

TreeItem MailboxTree::GetChildItem(TreeItem item) const {
    const Node* node = Find(item);
    return node == nullptr ? kNoTreeItem : node->firstChild;
}

TreeItem MailboxTree::GetNextSiblingItem(TreeItem item) const {
    const Node* node = Find(item);
    return node == nullptr ? kNoTreeItem : node->nextSibling;
}

// Depth-first order: the first child, else the next sibling of the item or of its nearest ancestor
// that has one. From the last leaf under the first root the climb thus reaches the second root.
TreeItem MailboxTree::GetNextItem(TreeItem item) const {
    const Node* node = Find(item);
    if (node == nullptr) {
        return kNoTreeItem;
    }
    if (node->firstChild != kNoTreeItem) {
        return node->firstChild;
    }
    for (const Node* at = node; at != nullptr; at = Find(at->parent)) {
        if (at->nextSibling != kNoTreeItem) {
            return at->nextSibling;
        }
    }
    return kNoTreeItem;
}

bool MailboxTree::GetCheck(TreeItem item) const {
    const Node* node = Find(item);
    if (node == nullptr) {
        return false;
    }
    // The counts decide only for a parent: a leaf has 0 of 0 descendants checked and would
    // otherwise always count as checked.
    if (node->descendants > 0) {
        return node->checkedDescendants == node->descendants;
    }
    return node->ownChecked;
}

TreeItem MailboxTree::GetFirstCheckedItem() const {
    for (TreeItem item = firstRoot_; item != kNoTreeItem; item = GetNextItem(item)) {
        if (GetCheck(item)) {
            return item;
        }
    }
    return kNoTreeItem;
}

// Parents count as well as leaves, so a parent whose two leaf children are both checked adds 3.
std::size_t MailboxTree::GetCheckedCount() const {
    std::size_t count = 0;
    for (std::size_t index = 0; index < nodes_.size(); ++index) {
        count += GetCheck(firstHandle_ + index) ? 1 : 0;
    }
    return count;
}

// Sets the item and everything below it, disabled items included. The item must exist, and the
// counts of its ancestors are left to SetCheck.
void MailboxTree::SetSubtree(TreeItem item, bool checked) {
    Node* node = Find(item);
    node->ownChecked = checked;
    node->checkedDescendants = checked ? node->descendants : 0;
    for (TreeItem child = node->firstChild; child != kNoTreeItem;
         child = Find(child)->nextSibling) {
        SetSubtree(child, checked);
    }
}

void MailboxTree::SetCheck(TreeItem item, bool checked) {
    Node* node = Find(item);
    if (node == nullptr || !node->enabled) {
        return;
    }
    // The sum below counts the item itself as changed, so a request that matches its flag has to
    // end here.
    if (node->ownChecked == checked) {
        return;
    }
    // Each ancestor's checked count moves by the item and its descendants that changed; the
    // change grows by one for every ancestor whose own flag flips on the way up.
    const long long changedBelow =
        checked ? static_cast<long long>(node->descendants - node->checkedDescendants) + 1
                : -(static_cast<long long>(node->checkedDescendants) + 1);
    // Checking an item with 3 descendants, 1 of them checked, gives 3 - 1 + 1 = 3. The figure must
    // be taken before SetSubtree overwrites the counts.
    long long delta = changedBelow;
    SetSubtree(item, checked);
    for (TreeItem up = node->parent; up != kNoTreeItem;) {
        Node* ancestor = Find(up);
        const long long count = static_cast<long long>(ancestor->checkedDescendants) + delta;
        // The sum is signed and held at zero, since a negative value would turn into a huge
        // unsigned count.
        ancestor->checkedDescendants = static_cast<std::size_t>(std::max(0LL, count));
        const bool nowChecked = ancestor->checkedDescendants == ancestor->descendants;
        if (nowChecked != ancestor->ownChecked) {
            ancestor->ownChecked = nowChecked;
            // A parent with two leaves, one checked, goes from 1 to 2 when the other is checked.
            // Its own flag flips, so its parent must gain 2: the leaf and this node.
            delta += checked ? 1 : -1;
        }
        up = ancestor->parent;
    }
}

void MailboxTree::ToggleCheckByUser(TreeItem item) {
    Node* node = Find(item);
    if (node == nullptr || !node->enabled) {
        return;
    }
    SetCheck(item, !node->ownChecked);
    SelectItem(item);
    Find(item)->clicked = true;
}

void MailboxTree::SelectItem(TreeItem item) {
    // An unknown handle leaves the selection as it is, while kNoTreeItem clears it.
    if (item == selected_ || (item != kNoTreeItem && Find(item) == nullptr)) {
        return;
    }
    selected_ = item;
}

void MailboxTree::Expand(TreeItem item) {
    if (Node* node = Find(item)) {
        node->expanded = true;
    }
}

void MailboxTree::DeleteAllItems() {
    // Must come before the clear, which sets the size to 0. After handles 1 to 3 the next item
    // gets 4, and Find rejects the old ones.
    firstHandle_ += nodes_.size();
    nodes_.clear();
    firstRoot_ = kNoTreeItem;
    lastRoot_ = kNoTreeItem;
    selected_ = kNoTreeItem;
}

int MailboxTree::GetItemImage(TreeItem item) const {
    const Node* node = Find(item);
    return node == nullptr ? 0 : node->image;
}

int MailboxTree::GetSelectedImage(TreeItem item) const {
    const Node* node = Find(item);
    return node == nullptr ? 0 : node->selectedImage;
}

bool MailboxTree::IsExpanded(TreeItem item) const {
    const Node* node = Find(item);
    return node != nullptr && node->expanded;
}

void MailboxTree::SetEnabled(TreeItem item, bool enabled) {
    if (Node* node = Find(item)) {
        node->enabled = enabled;
    }
}

// The offsets add up without overlapping: a partly checked item that is disabled gives 3 + 4 = 7,
// and a checked one that was clicked gives 2 + 8 = 10. An unknown handle gives 0, which no item
// has.
int MailboxTree::GetStateImage(TreeItem item) const {
    const Node* node = Find(item);
    if (node == nullptr) {
        return 0;
    }
    int state = kUnchecked;
    if (node->descendants > 0) {
        if (node->checkedDescendants == node->descendants) {
            state = kChecked;
        } else if (node->checkedDescendants > 0) {
            state = kPartlyChecked;
        }
    } else if (node->ownChecked) {
        state = kChecked;
    }
    if (!node->enabled) {
        state += kDisabledStateOffset;
    }
    if (node->clicked) {
        state += kClickedStateOffset;
    }
    return state;
}

}  // namespace tarnwick
