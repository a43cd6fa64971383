/*
 * Drives the check-box tree through its public calls and reads the outcome back from the same
 * tree. A check set on one item spreads to its descendants and changes what its ancestors report,
 * so the tests change one item and then look at its relatives, the state images and the count of
 * checked items. Other tests pin the walk order, the order of siblings after mixed inserts, and
 * what is left after a full clear. Items are handles given out by InsertItem; kNoTreeItem serves
 * both as the parent of the roots and as the end of a walk. Each test builds its own tree, so no
 * state passes between them.
 */
#include <gtest/gtest.h>

#include "core/MailboxTree.h"

namespace tarnwick {
namespace {

// Two source files with one mailbox each, all checked, as a scan leaves them.
struct ScannedTree {
    ScannedTree() {
        for (int k = 0; k < 2; ++k) {
            source[k] =
                tree.InsertItem(kNoTreeItem, InsertPosition::Last, "/m/" + std::to_string(k), 1, 1);
            // The source is checked while it still has no child, and its mailbox is checked by a
            // call of its own, so the fixture does not depend on a new child taking over its
            // parent's check.
            tree.SetCheck(source[k], true);
            mailbox[k] = tree.InsertItem(source[k], InsertPosition::First, "m(1)", 0, 0);
            tree.SetCheck(mailbox[k], true);
        }
    }
    MailboxTree tree;
    TreeItem source[2]{};
    TreeItem mailbox[2]{};
};

TEST(MailboxTree, ParentsFollowTheirDescendants) {
    ScannedTree t;
    // Parents count as well as leaves: two sources and two mailboxes make 4.
    EXPECT_EQ(t.tree.GetCheckedCount(), 4u);

    // Clearing the only child also clears the source above it, so the count falls by two, from 4
    // to 2, and the first checked item is now the second source.
    t.tree.SetCheck(t.mailbox[0], false);
    EXPECT_FALSE(t.tree.GetCheck(t.source[0])) << "its only descendant is unchecked";
    EXPECT_EQ(t.tree.GetStateImage(t.source[0]), kUnchecked);
    EXPECT_EQ(t.tree.GetFirstCheckedItem(), t.source[1]);
    EXPECT_EQ(t.tree.GetCheckedCount(), 2u);

    t.tree.SetCheck(t.mailbox[0], true);
    EXPECT_TRUE(t.tree.GetCheck(t.source[0]));

    // Unlike the SetCheck calls above, a user's click also selects the item, and the state image
    // it leaves is shifted by kClickedStateOffset. The change of check still spreads down to the
    // mailbox.
    t.tree.ToggleCheckByUser(t.source[1]);  // a click on the source file's box
    EXPECT_FALSE(t.tree.GetCheck(t.mailbox[1]));
    EXPECT_EQ(t.tree.GetSelectedItem(), t.source[1]);
    EXPECT_EQ(t.tree.GetStateImage(t.source[1]), kUnchecked + kClickedStateOffset);
}

TEST(MailboxTree, PartlyCheckedParentBecomesCheckedOnClick) {
    MailboxTree tree;
    const TreeItem root = tree.InsertItem(kNoTreeItem, InsertPosition::Last, "root", 0, 0);
    const TreeItem a = tree.InsertItem(root, InsertPosition::Last, "a", 0, 0);
    const TreeItem b = tree.InsertItem(root, InsertPosition::Last, "b", 0, 0);
    const TreeItem a1 = tree.InsertItem(a, InsertPosition::Last, "a1", 0, 0);
    // a1 is the only child of a, so a becomes checked with it. The root also holds b, which is
    // still unchecked, and so shows only the partly checked image.
    tree.SetCheck(a1, true);
    EXPECT_TRUE(tree.GetCheck(a));
    EXPECT_EQ(tree.GetStateImage(root), kPartlyChecked);
    // A click on a partly checked item counts as checking it: the whole branch is filled,
    // including b, which had no check before.
    tree.ToggleCheckByUser(root);
    EXPECT_TRUE(tree.GetCheck(root));
    EXPECT_TRUE(tree.GetCheck(b));
    // This leaves a without a checked child and the root with only b. The expected count of 1 is b
    // alone, so a partly checked root is not counted.
    tree.SetCheck(a1, false);
    EXPECT_FALSE(tree.GetCheck(a));
    EXPECT_FALSE(tree.GetCheck(root));
    EXPECT_TRUE(tree.GetCheck(b));
    EXPECT_EQ(tree.GetCheckedCount(), 1u);
}

TEST(MailboxTree, WalksInPreOrderAndClearsCompletely) {
    ScannedTree t;
    std::vector<TreeItem> walk;
    // The walk visits an item, then its children, then its next sibling, and moves from the last
    // mailbox of one source to the next source by itself.
    for (TreeItem item = t.tree.GetRootItem(); item != kNoTreeItem;
         item = t.tree.GetNextItem(item)) {
        walk.push_back(item);
    }
    EXPECT_EQ(walk, (std::vector<TreeItem>{t.source[0], t.mailbox[0], t.source[1], t.mailbox[1]}));

    t.tree.SetEnabled(t.mailbox[1], false);
    t.tree.SetCheck(t.mailbox[1], false);
    EXPECT_TRUE(t.tree.GetCheck(t.mailbox[1])) << "a disabled item keeps its check";

    t.tree.DeleteAllItems();
    EXPECT_EQ(t.tree.GetCount(), 0u);
    EXPECT_EQ(t.tree.GetCheckedCount(), 0u);
    EXPECT_EQ(t.tree.GetFirstCheckedItem(), kNoTreeItem);
    // Looking up a handle from before the clear must give an empty text and not fail, since
    // callers may still hold one.
    EXPECT_EQ(t.tree.GetItemText(t.source[0]), "") << "old handles find nothing";
    const TreeItem fresh = t.tree.InsertItem(kNoTreeItem, InsertPosition::Last, "new", 0, 0);
    // Handles are not given out again after a clear; otherwise an old handle would silently name
    // the new item.
    EXPECT_NE(fresh, t.source[0]);
}

// The texts of `parent`'s children (the roots for kNoTreeItem), in sibling order.
std::string ChildTexts(const MailboxTree& tree, TreeItem parent) {
    std::string texts;
    // The first root and the first child come from different calls, but from there on both lists
    // are followed in the same way.
    TreeItem child = parent == kNoTreeItem ? tree.GetRootItem() : tree.GetChildItem(parent);
    for (; child != kNoTreeItem; child = tree.GetNextSiblingItem(child)) {
        texts += tree.GetItemText(child);
    }
    return texts;
}

TEST(MailboxTree, SiblingsKeepTheOrderOfFirstAndLastInserts) {
    struct Step {
        InsertPosition position;
        const char* text;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* order;
    } cases[] = {
        {"appends only",
         {{InsertPosition::Last, "a"}, {InsertPosition::Last, "b"}, {InsertPosition::Last, "c"}},
         "abc"},
        {"first into an empty list, then appends",
         {{InsertPosition::First, "a"}, {InsertPosition::Last, "b"}, {InsertPosition::Last, "c"}},
         "abc"},
        {"append after a first insert goes behind the old last",
         {{InsertPosition::Last, "b"}, {InsertPosition::First, "a"}, {InsertPosition::Last, "c"}},
         "abc"},
        {"firsts only",
         {{InsertPosition::First, "c"}, {InsertPosition::First, "b"}, {InsertPosition::First, "a"}},
         "abc"},
    };
    for (const auto& c : cases) {
        // Each case runs once for roots and once for children, because a list without a parent
        // item is a case of its own.
        for (bool underParent : {false, true}) {
            MailboxTree tree;
            const TreeItem parent =
                underParent ? tree.InsertItem(kNoTreeItem, InsertPosition::Last, "", 0, 0)
                            : kNoTreeItem;
            for (const Step& step : c.steps) {
                tree.InsertItem(parent, step.position, step.text, 0, 0);
            }
            // In the third case b is inserted, a goes in front of it and c must land behind b. If
            // the insert at the front moved the end of the list to a, the result would be "acb".
            EXPECT_EQ(ChildTexts(tree, parent), c.order)
                << c.name << (underParent ? ", children" : ", roots");
        }
    }
}

TEST(MailboxTree, AppendsAfterClearingStartANewList) {
    MailboxTree tree;
    // This item makes the root list non-empty before the clear. An end of list still pointing at
    // it would make the next append hang on to a deleted item, and "ab" would not come out.
    tree.InsertItem(kNoTreeItem, InsertPosition::Last, "old", 0, 0);
    tree.DeleteAllItems();
    tree.InsertItem(kNoTreeItem, InsertPosition::Last, "a", 0, 0);
    tree.InsertItem(kNoTreeItem, InsertPosition::Last, "b", 0, 0);
    EXPECT_EQ(ChildTexts(tree, kNoTreeItem), "ab");
}

TEST(MailboxTree, ManyAppendedSiblingsStayInOrder) {
    // A scan of many files or a snapshot with many records appends this way.
    MailboxTree tree;
    const TreeItem parent = tree.InsertItem(kNoTreeItem, InsertPosition::Last, "p", 0, 0);
    // Large enough to show an append that walks the list: 300000 such appends would take about 45
    // billion steps.
    constexpr std::uint64_t kCount = 300000;
    for (std::uint64_t k = 0; k < kCount; ++k) {
        // The texts are all empty, so the running number stored as item data is what shows the
        // order.
        tree.SetItemData(tree.InsertItem(parent, InsertPosition::Last, "", 0, 0), k);
    }
    std::uint64_t expected = 0;
    for (TreeItem child = tree.GetChildItem(parent); child != kNoTreeItem;
         child = tree.GetNextSiblingItem(child)) {
        // ASSERT ends the test at the first wrong item, where EXPECT could report up to 300000
        // failures.
        ASSERT_EQ(tree.GetItemData(child), expected++);
    }
    // Catches a list that is in order but ends too early.
    EXPECT_EQ(expected, kCount);
}

}  // namespace
}  // namespace tarnwick
