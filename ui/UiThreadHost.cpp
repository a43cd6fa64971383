/*
 * Passes host calls on to the real host on the UI thread. A method wraps its call in a lambda for
 * OnUiThread, which runs it at once when already on that thread, and otherwise queues it and
 * blocks the worker until it has run. Because the caller waits, the lambdas can capture arguments
 * by reference and results come back as plain return values. The three proxies do the same for the
 * panes, looking up the target's pane inside the lambda.
 */
#include "ui/UiThreadHost.h"

#include "ui/UiThread.h"

namespace tarnwick::ui {

// Only stores the target and the context, in this host and in each proxy; the target is not called
// yet.
UiThreadHost::UiThreadHost(HostPort& target, QObject* context)
    : target_(target),
      context_(context),
      tree_(target, context),
      list_(target, context),
      viewer_(target, context) {}

// The result is the target's own answer. A worker must not hold a lock that the UI thread may want
// meanwhile, or each would wait for the other.
std::int64_t UiThreadHost::Send(WindowMessage message, std::uint64_t wParam, std::int64_t lParam) {
    return OnUiThread(context_, [&] { return target_.Send(message, wParam, lParam); });
}
void UiThreadHost::ShowProgressBar(bool visible) {
    OnUiThread(context_, [&] { target_.ShowProgressBar(visible); });
}
void UiThreadHost::SetProgressRange(int low, int high) {
    OnUiThread(context_, [&] { target_.SetProgressRange(low, high); });
}
// Waits like the other calls, so each step reported from a worker costs it a round trip to the UI
// thread.
void UiThreadHost::SetProgressPosition(int position) {
    OnUiThread(context_, [&] { target_.SetProgressPosition(position); });
}
void UiThreadHost::ClearLogPane() {
    OnUiThread(context_, [&] { target_.ClearLogPane(); });
}
// A worker stays blocked here until the target returns the answer. `text` is a view and needs no
// copy, since its owner is waiting too.
MessageBoxAnswer UiThreadHost::ShowMessageBox(std::string_view text, MessageBoxButtons buttons) {
    return OnUiThread(context_, [&] { return target_.ShowMessageBox(text, buttons); });
}

// The common path of the tree methods: `call` gets the target's tree, and even Tree() is called on
// the UI thread. It can be const and still serve the setters, because constness does not reach
// through the reference target_.
template <typename Call>
auto UiThreadHost::TreeProxy::Run(Call&& call) const {
    return OnUiThread(context_, [&] { return call(target_.Tree()); });
}
// The item returned is the one the target's tree gave, so it can be passed straight back to the
// other methods.
TreeItem UiThreadHost::TreeProxy::InsertItem(TreeItem parent, InsertPosition position,
                                             const std::string& text, int image,
                                             int selectedImage) {
    return Run(
        [&](TreePort& t) { return t.InsertItem(parent, position, text, image, selectedImage); });
}
void UiThreadHost::TreeProxy::SetItemData(TreeItem item, std::uint64_t data) {
    Run([&](TreePort& t) { t.SetItemData(item, data); });
}
std::uint64_t UiThreadHost::TreeProxy::GetItemData(TreeItem item) const {
    return Run([&](TreePort& t) { return t.GetItemData(item); });
}
void UiThreadHost::TreeProxy::SetCheck(TreeItem item, bool checked) {
    Run([&](TreePort& t) { t.SetCheck(item, checked); });
}
bool UiThreadHost::TreeProxy::GetCheck(TreeItem item) const {
    return Run([&](TreePort& t) { return t.GetCheck(item); });
}
TreeItem UiThreadHost::TreeProxy::GetRootItem() const {
    return Run([&](TreePort& t) { return t.GetRootItem(); });
}
// From a worker, a walk over the tree makes one round trip per step. The UI thread may handle
// other events between two steps, so the walk is not one undivided action.
TreeItem UiThreadHost::TreeProxy::GetNextItem(TreeItem item) const {
    return Run([&](TreePort& t) { return t.GetNextItem(item); });
}
TreeItem UiThreadHost::TreeProxy::GetFirstCheckedItem() const {
    return Run([&](TreePort& t) { return t.GetFirstCheckedItem(); });
}
std::size_t UiThreadHost::TreeProxy::GetCheckedCount() const {
    return Run([&](TreePort& t) { return t.GetCheckedCount(); });
}
std::string UiThreadHost::TreeProxy::GetItemText(TreeItem item) const {
    return Run([&](TreePort& t) { return t.GetItemText(item); });
}
TreeItem UiThreadHost::TreeProxy::GetParentItem(TreeItem item) const {
    return Run([&](TreePort& t) { return t.GetParentItem(item); });
}
TreeItem UiThreadHost::TreeProxy::GetChildItem(TreeItem item) const {
    return Run([&](TreePort& t) { return t.GetChildItem(item); });
}
TreeItem UiThreadHost::TreeProxy::GetNextSiblingItem(TreeItem item) const {
    return Run([&](TreePort& t) { return t.GetNextSiblingItem(item); });
}
std::size_t UiThreadHost::TreeProxy::GetCount() const {
    return Run([&](TreePort& t) { return t.GetCount(); });
}
void UiThreadHost::TreeProxy::SelectItem(TreeItem item) {
    Run([&](TreePort& t) { t.SelectItem(item); });
}
TreeItem UiThreadHost::TreeProxy::GetSelectedItem() const {
    return Run([&](TreePort& t) { return t.GetSelectedItem(); });
}
void UiThreadHost::TreeProxy::Expand(TreeItem item) {
    Run([&](TreePort& t) { t.Expand(item); });
}
void UiThreadHost::TreeProxy::DeleteAllItems() {
    Run([&](TreePort& t) { t.DeleteAllItems(); });
}

// The list methods have no helper like Run and name the pane themselves, inside the lambda so that
// the lookup happens on the UI thread.
void UiThreadHost::ListProxy::DeleteAllRows() {
    OnUiThread(context_, [&] { target_.MessageList().DeleteAllRows(); });
}
// A snapshot for a worker: the UI thread runs on as soon as the count is returned.
std::size_t UiThreadHost::ListProxy::RowCount() const {
    return OnUiThread(context_, [&] { return target_.MessageList().RowCount(); });
}
// Each append finishes before the worker can start the next, so its rows arrive in the order of
// its calls.
void UiThreadHost::ListProxy::AppendRow(const MessageListRow& row) {
    OnUiThread(context_, [&] { target_.MessageList().AppendRow(row); });
}
void UiThreadHost::ListProxy::EnsureRowVisible(std::size_t row) {
    OnUiThread(context_, [&] { target_.MessageList().EnsureRowVisible(row); });
}
std::int64_t UiThreadHost::ListProxy::RowItemData(std::size_t row) const {
    return OnUiThread(context_, [&] { return target_.MessageList().RowItemData(row); });
}

void UiThreadHost::ViewerProxy::Clear() {
    OnUiThread(context_, [&] { target_.HeaderViewer().Clear(); });
}
// The four texts go over together, with one switch of threads instead of four.
void UiThreadHost::ViewerProxy::SetHeaderTexts(const std::string& subject, const std::string& from,
                                               const std::string& to, const std::string& date) {
    OnUiThread(context_, [&] { target_.HeaderViewer().SetHeaderTexts(subject, from, to, date); });
}
void UiThreadHost::ViewerProxy::AddAttachmentItem(const std::string& name) {
    OnUiThread(context_, [&] { target_.HeaderViewer().AddAttachmentItem(name); });
}

}  // namespace tarnwick::ui
