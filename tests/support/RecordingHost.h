#pragma once
// A host for tests: a real MailboxTree, plain models for the list and the viewer, and a record
// of everything the jobs sent, in order, with the hand-over text each message carried.
// Message boxes are recorded and answered from a script (Yes/No questions default to Yes).

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/MailboxTree.h"
#include "core/WindowHost.h"

namespace tarnwick::testing {

struct SentMessage {
    WindowMessage message;
    std::uint64_t wParam;
    std::int64_t lParam;
    std::string text;  // the caption, log line or page path the message carried
};

class RecordingHost : public WindowHost {
  public:
    explicit RecordingHost(ConverterState& state) : WindowHost(state) {}

    TreePort& Tree() override { return tree; }
    MessageListPort& MessageList() override { return list; }
    HeaderViewerPort& HeaderViewer() override { return viewer; }
    void ShowProgressBar(bool visible) override { progressVisible = visible; }
    void SetProgressRange(int low, int high) override { progressLow = low, progressHigh = high; }
    void SetProgressPosition(int position) override { progressPosition = position; }
    void ClearLogPane() override { logPane.clear(); }
    MessageBoxAnswer ShowMessageBox(std::string_view text, MessageBoxButtons buttons) override;

    // Every Send in order; and the subsets most tests look at.
    std::vector<SentMessage> sent;
    std::vector<std::string> logPane;      // rows of the Log Viewer
    std::vector<std::string> loggedLines;  // every line logged since the host was made
    std::vector<std::string> captions;
    std::vector<std::string> messageBoxes;
    std::vector<int> progressPositions;    // positions the bar was moved to by message 1180
    std::deque<MessageBoxAnswer> answers;  // scripted answers to Yes/No questions
    // Runs inside every Send, before the handler; lets a test act "while the job runs".
    std::function<void(const SentMessage&)> onSend;

    MailboxTree tree;
    struct List : MessageListPort {
        void DeleteAllRows() override { rows.clear(); }
        std::size_t RowCount() const override { return rows.size(); }
        void AppendRow(const MessageListRow& row) override { rows.push_back(row); }
        void EnsureRowVisible(std::size_t row) override { visibleRow = row; }
        std::int64_t RowItemData(std::size_t row) const override {
            return row < rows.size() ? rows[row].itemData : -1;
        }
        std::vector<MessageListRow> rows;
        std::size_t visibleRow = 0;
    } list;
    struct Viewer : HeaderViewerPort {
        void Clear() override { ++clears, subject = from = to = date = "", attachments.clear(); }
        void SetHeaderTexts(const std::string& s, const std::string& f, const std::string& t,
                            const std::string& d) override {
            subject = s, from = f, to = t, date = d;
        }
        void AddAttachmentItem(const std::string& name) override { attachments.push_back(name); }
        int clears = 0;
        std::string subject, from, to, date;
        std::vector<std::string> attachments;
    } viewer;
    bool progressVisible = false;
    int progressLow = 0, progressHigh = 0, progressPosition = 0;
    std::vector<std::filesystem::path> previewPages;
    std::vector<int> outputTabs;

    std::int64_t Send(WindowMessage message, std::uint64_t wParam = 0,
                      std::int64_t lParam = 0) override;

  protected:
    void OnLogLine(const std::string& line) override {
        logPane.push_back(line);
        loggedLines.push_back(line);
    }
    void OnCaptionChanged(const std::string& caption) override { captions.push_back(caption); }
    void OnProgressRange(int low, int high) override { SetProgressRange(low, high); }
    void OnProgressPosition(int position) override {
        progressPositions.push_back(position);
        progressPosition = position;
    }
    void OnShowOutputTab(int tab) override { outputTabs.push_back(tab); }
    void OnPreviewPage(const std::filesystem::path& page) override { previewPages.push_back(page); }
};

}  // namespace tarnwick::testing
