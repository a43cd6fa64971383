#pragma once
// The main window as the command line plays it: log lines go to stderr (and to the activity
// log file when one was asked for), the progress bar is drawn on stderr when that is a
// terminal, message boxes become lines on stderr, and the panes are plain models that the
// commands print from.

#include <filesystem>
#include <string>
#include <vector>

#include "core/MailboxTree.h"
#include "core/WindowHost.h"
#include "log/ActivityLog.h"

namespace tarnwick::cli {

struct HeaderTexts {
    std::string subject, from, to, date;
    std::vector<std::string> attachments;
};

class ConsoleHost : public WindowHost {
  public:
    ConsoleHost(ConverterState& state, bool quiet);
    ~ConsoleHost() override;

    // Also writes every log line to the activity log at `path` (a folder gets the standard
    // name inside it). False, with the reason on stderr, when it cannot be opened.
    bool OpenLogFile(const std::filesystem::path& path);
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

    MailboxTree& TreeModel() { return tree_; }
    const std::vector<MessageListRow>& Rows() const { return list_.rows; }
    const HeaderTexts& Header() const { return viewer_.texts; }
    const std::filesystem::path& PreviewPage() const { return previewPage_; }

  protected:
    void OnLogLine(const std::string& line) override;
    void OnCaptionChanged(const std::string&) override {}
    void OnProgressRange(int low, int high) override { SetProgressRange(low, high); }
    void OnProgressPosition(int position) override { SetProgressPosition(position); }
    void OnShowOutputTab(int) override {}
    void OnPreviewPage(const std::filesystem::path& page) override { previewPage_ = page; }

  private:
    struct RowList : MessageListPort {
        void DeleteAllRows() override { rows.clear(); }
        std::size_t RowCount() const override { return rows.size(); }
        void AppendRow(const MessageListRow& row) override { rows.push_back(row); }
        void EnsureRowVisible(std::size_t) override {}
        std::int64_t RowItemData(std::size_t row) const override {
            return row < rows.size() ? rows[row].itemData : -1;
        }
        std::vector<MessageListRow> rows;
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

    bool quiet_;
    bool drawProgress_;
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
    ActivityLogFile logFile_;
    std::filesystem::path logFilePath_;
};

}  // namespace tarnwick::cli
