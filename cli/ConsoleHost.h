#pragma once
// The main window as the command line plays it: every log line goes to the activity log file
// when one was asked for; stderr gets the progress bar (when it is a terminal), the lines that
// report a problem, and the command's closing summary, or every log line with --verbose.
// Message boxes become lines on stderr, and the panes are plain models that the commands print
// from.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/OutputGuard.h"
#include "core/MailboxTree.h"
#include "core/WindowHost.h"
#include "log/ActivityLog.h"

namespace tarnwick::cli {

struct HeaderTexts {
    std::string subject, from, to, date;
    std::vector<std::string> attachments;
};

// How much of a run the terminal shows.
enum class Verbosity {
    Quiet,    // problems only: no progress bar, no summary
    Normal,   // progress bar, problems, summary
    Verbose,  // progress bar, every log line, summary
};

class ConsoleHost : public WindowHost {
  public:
    ConsoleHost(ConverterState& state, Verbosity verbosity);
    ~ConsoleHost() override;

    // Also writes every log line to the activity log at `path` (a folder gets the standard
    // name inside it). Only a new file or an existing activity log (its UTF-16 byte order mark
    // first) is written to, and only at its end. Empty when opened, else the reason: with
    // wrongFile set when `path` is some other file, without when the system refused the open
    // or the lock.
    std::optional<OutputRefusal> OpenLogFile(const std::filesystem::path& path);
    // The output folders the EML writer reported as done, in order.
    const std::vector<std::string>& SavedFolders() const { return savedFolders_; }
    // The activity log file of this run; empty when none was asked for.
    const std::filesystem::path& LogFilePath() const { return logFilePath_; }
    // Lines the activity log file did not take, and the reason the system gave.
    std::size_t LostLogLines() const { return logFile_.LostLines(); }
    const std::string& LogFileError() const { return logFile_.Error(); }

    TreePort& Tree() override { return tree_; }
    MessageListPort& MessageList() override { return list_; }
    HeaderViewerPort& HeaderViewer() override { return viewer_; }
    void ShowProgressBar(bool visible) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPosition(int position) override;
    void ClearLogPane() override {}
    MessageBoxAnswer ShowMessageBox(std::string_view text, MessageBoxButtons buttons) override;

    // A problem the command itself found: always shown, prefixed "tarnwick: ", and logged.
    void Problem(const std::string& text);
    // The closing summary of a command: shown unless --quiet, and logged.
    void Summary(const std::string& text);
    // The progress bar shows "done of total" beside the percentage (for counted work such as
    // messages, not the permille of a byte scan).
    void CountInProgress(bool counted) { countInProgress_ = counted; }

    MailboxTree& TreeModel() { return tree_; }
    // The rows the list fill kept (none while they are streamed).
    const std::vector<MessageListRow>& Rows() const { return list_.rows; }
    // The rows the list fill added, kept or streamed.
    std::size_t RowCount() const { return list_.RowCount(); }
    // From now on each row the list fill adds goes to `sink` as it is made instead of being
    // kept, so that a listing of millions of messages needs no memory for the rows printed.
    void StreamRows(std::function<void(const MessageListRow&)> sink) {
        list_.sink = std::move(sink);
    }
    const HeaderTexts& Header() const { return viewer_.texts; }
    const std::filesystem::path& PreviewPage() const { return previewPage_; }

  protected:
    void OnLogLine(const std::string& line) override;
    void OnCaptionChanged(const std::string&) override;
    void OnProgressRange(int low, int high) override { SetProgressRange(low, high); }
    void OnProgressPosition(int position) override { SetProgressPosition(position); }
    void OnShowOutputTab(int) override {}
    void OnPreviewPage(const std::filesystem::path& page) override { previewPage_ = page; }

  private:
    struct RowList : MessageListPort {
        void DeleteAllRows() override { rows.clear(), count = 0; }
        std::size_t RowCount() const override { return count; }
        void AppendRow(const MessageListRow& row) override {
            ++count;
            if (sink) {
                sink(row);
            } else {
                rows.push_back(row);
            }
        }
        void EnsureRowVisible(std::size_t) override {}
        std::int64_t RowItemData(std::size_t row) const override {
            return row < rows.size() ? rows[row].itemData : -1;
        }
        std::vector<MessageListRow> rows;
        std::size_t count = 0;
        std::function<void(const MessageListRow&)> sink;
    };
    struct Viewer : HeaderViewerPort {
        void Clear() override { texts = {}; }
        void SetHeaderTexts(const std::string& subject, const std::string& from,
                            const std::string& to, const std::string& date) override {
            texts.subject = subject, texts.from = from, texts.to = to, texts.date = date;
        }
        void AddAttachmentItem(const std::string& name) override {
            texts.attachments.push_back(name);
        }
        HeaderTexts texts;
    };

    void DrawProgress();
    void EraseProgress();
    void ShowLine(std::string_view text);

    ConverterState& state_;
    Verbosity verbosity_;
    bool drawProgress_;
    bool countInProgress_ = false;
    bool progressVisible_ = false;
    bool progressDrawn_ = false;
    int progressLow_ = 0;
    int progressHigh_ = 1000;
    int progressPosition_ = 0;
    int lastDrawnPercent_ = -1;
    std::string lastLogLine_;
    MailboxTree tree_;
    RowList list_;
    Viewer viewer_;
    std::filesystem::path previewPage_;
    std::vector<std::string> savedFolders_;
    ActivityLogFile logFile_;
    std::filesystem::path logFilePath_;
};

}  // namespace tarnwick::cli
