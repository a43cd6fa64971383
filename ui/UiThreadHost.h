/*
 * Gives a worker the same interface the UI thread uses, so a job needs no code for changing
 * threads. Plain host calls are overridden here, while the tree, list and viewer are handed out as
 * proxies whose methods change threads call by call. Host and proxies share one target and one
 * context and own neither, so both must outlive them.
 */
#pragma once
// The HostPort that jobs on worker threads are given: every call, including those on the tree,
// the message list and the header viewer, runs on the UI thread while the worker waits.

#include <QObject>

#include "core/HostPort.h"

namespace tarnwick::ui {

class UiThreadHost : public HostPort {
  public:
    // `target` is the main window's own host; `context` an object living on the UI thread.
    UiThreadHost(HostPort& target, QObject* context);

    // C++ takes default arguments from the type a call is made through, so these apply to calls on
    // UiThreadHost itself.
    std::int64_t Send(WindowMessage message, std::uint64_t wParam = 0,
                      std::int64_t lParam = 0) override;
    // Hands out a member without changing threads; the change comes when a method is called on it.
    // The reference is good only as long as this host lives.
    TreePort& Tree() override { return tree_; }
    MessageListPort& MessageList() override { return list_; }
    HeaderViewerPort& HeaderViewer() override { return viewer_; }
    void ShowProgressBar(bool visible) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPosition(int position) override;
    void ClearLogPane() override;
    MessageBoxAnswer ShowMessageBox(std::string_view text,
                                    MessageBoxButtons buttons = MessageBoxButtons::Ok) override;

  private:
    // Keeps the HostPort rather than its tree, so that the target's Tree() too is called only on
    // the UI thread.
    class TreeProxy : public TreePort {
      public:
        TreeProxy(HostPort& target, QObject* context) : target_(target), context_(context) {}
        TreeItem InsertItem(TreeItem parent, InsertPosition position, const std::string& text,
                            int image, int selectedImage) override;
        void SetItemData(TreeItem item, std::uint64_t data) override;
        std::uint64_t GetItemData(TreeItem item) const override;
        void SetCheck(TreeItem item, bool checked) override;
        bool GetCheck(TreeItem item) const override;
        TreeItem GetRootItem() const override;
        TreeItem GetNextItem(TreeItem item) const override;
        TreeItem GetFirstCheckedItem() const override;
        std::size_t GetCheckedCount() const override;
        std::string GetItemText(TreeItem item) const override;
        TreeItem GetParentItem(TreeItem item) const override;
        TreeItem GetChildItem(TreeItem item) const override;
        TreeItem GetNextSiblingItem(TreeItem item) const override;
        std::size_t GetCount() const override;
        void SelectItem(TreeItem item) override;
        TreeItem GetSelectedItem() const override;
        void Expand(TreeItem item) override;
        void DeleteAllItems() override;

      private:
        // The return type is deduced from the body, so the definition must come before the methods
        // that call it.
        template <typename Call>
        auto Run(Call&& call) const;
        HostPort& target_;
        QObject* context_;
    };

    // Works as the tree's proxy does, but each method calls OnUiThread itself.
    class ListProxy : public MessageListPort {
      public:
        ListProxy(HostPort& target, QObject* context) : target_(target), context_(context) {}
        void DeleteAllRows() override;
        std::size_t RowCount() const override;
        void AppendRow(const MessageListRow& row) override;
        void EnsureRowVisible(std::size_t row) override;
        std::int64_t RowItemData(std::size_t row) const override;

      private:
        HostPort& target_;
        QObject* context_;
    };

    // Its methods return nothing, yet a worker still waits for each, which keeps the strings it
    // passed by reference alive during the call.
    class ViewerProxy : public HeaderViewerPort {
      public:
        ViewerProxy(HostPort& target, QObject* context) : target_(target), context_(context) {}
        void Clear() override;
        void SetHeaderTexts(const std::string& subject, const std::string& from,
                            const std::string& to, const std::string& date) override;
        void AddAttachmentItem(const std::string& name) override;

      private:
        HostPort& target_;
        QObject* context_;
    };

    HostPort& target_;
    // Decides which thread counts as the UI thread: OnUiThread compares its thread with the
    // caller's and queues the call to it.
    QObject* context_;
    // The proxies are held by value, so they live exactly as long as the host that hands them out.
    TreeProxy tree_;
    ListProxy list_;
    ViewerProxy viewer_;
};

}  // namespace tarnwick::ui
