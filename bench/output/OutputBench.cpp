// EML export of the generated 1 GB MBOX (about 120,000 messages), timed beside `cp` of the same
// file into the same folder. Goal: at most 3 times the copy. The scan runs first and is not
// part of the figure. Everything written is removed at the end.

#include <iostream>

#include "bench/support/BenchSupport.h"
#include "core/MailboxTree.h"
#include "core/ScanJob.h"
#include "core/WindowHost.h"
#include "output/EmlWriter.h"

namespace {

using namespace tarnwick;

// A window with no panes: the tree is real, everything shown is dropped.
class QuietHost : public WindowHost {
public:
    explicit QuietHost(ConverterState& state) : WindowHost(state) {}
    TreePort& Tree() override { return tree_; }
    MessageListPort& MessageList() override { return list_; }
    HeaderViewerPort& HeaderViewer() override { return viewer_; }
    void ShowProgressBar(bool) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void ClearLogPane() override {}
    MessageBoxAnswer ShowMessageBox(std::string_view, MessageBoxButtons) override {
        return MessageBoxAnswer::Ok;
    }
    std::uint64_t failures = 0;

protected:
    void OnLogLine(const std::string& line) override {
        failures += line.rfind("Could not save", 0) == 0;
    }
    void OnCaptionChanged(const std::string&) override {}
    void OnProgressRange(int, int) override {}
    void OnProgressPosition(int) override {}
    void OnShowOutputTab(int) override {}
    void OnPreviewPage(const std::filesystem::path&) override {}

private:
    struct : MessageListPort {
        void DeleteAllRows() override {}
        std::size_t RowCount() const override { return 0; }
        void AppendRow(const MessageListRow&) override {}
        void EnsureRowVisible(std::size_t) override {}
    } list_;
    struct : HeaderViewerPort {
        void Clear() override {}
        void SetHeaderTexts(const std::string&, const std::string&, const std::string&,
                            const std::string&) override {}
        void AddAttachmentItem(const std::string&) override {}
    } viewer_;
    MailboxTree tree_;
};

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path mbox = bench::GeneratedMbox();
    const fs::path work = bench::BenchDataFolder() / "output-bench";
    fs::remove_all(work);
    fs::create_directories(work / "eml");
    fs::create_directories(work / "temp");

    ConverterState state;
    QuietHost host(state);
    state.ChosenTempPath = work / "temp";
    OpenCommand(state, host, [&] {
        state.SelectedFiles = {mbox};
        return true;
    });
    ScanJob(state, host);

    bench::WarmFileCache(mbox);
    const double copySeconds =
        bench::TimeCommand("cp '" + mbox.string() + "' '" + (work / "copy.mbox").string() + "'");
    fs::remove(work / "copy.mbox");

    SaveOptions options;
    options.destinationFolder = (work / "eml").string() + "/";
    EmlSaveSummary summary;
    const double emlSeconds = bench::TimeSeconds([&] {
        state.JobRunning = 1;
        summary = SaveAsEml(state, host, options);
        state.JobRunning = 0;
    });
    std::cout << "messages saved: " << summary.messagesSaved
              << ", not saved: " << summary.messagesNotSaved << "\n";
    bench::PrintComparison("EML export (" + std::to_string(fs::file_size(mbox) >> 20) + " MiB)",
                           emlSeconds, "cp of the mailbox", copySeconds, 3.0);
    std::cout << "peak resident memory: " << bench::PeakResidentMiB() << " MiB\n";
    fs::remove_all(work);
    return summary.messagesNotSaved == 0 ? 0 : 1;
}
