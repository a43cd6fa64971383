// The scan of a 1 GB mailbox through the real scan job (progress messages included) beside
// `wc -l` on the same cached file. Goals: MBOX at most 1.5 times wc -l, IMM at most 3 times.

#include <cstdio>
#include <string>

#include "bench/support/BenchSupport.h"
#include "core/MailboxTree.h"
#include "core/ScanJob.h"
#include "core/WindowHost.h"

namespace {

using namespace tarnwick;

// A host without panes: counts what a window would have to draw.
class CountingHost : public WindowHost {
public:
    using WindowHost::WindowHost;
    TreePort& Tree() override { return tree_; }
    MessageListPort& MessageList() override { return list_; }
    HeaderViewerPort& HeaderViewer() override { return viewer_; }
    void ShowProgressBar(bool) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void ClearLogPane() override {}
    // Answers at once, so a message box during the timed run cannot wait for a person.
    MessageBoxAnswer ShowMessageBox(std::string_view, MessageBoxButtons) override {
        return MessageBoxAnswer::Ok;
    }
    long progressMessages = 0;

protected:
    void OnLogLine(const std::string&) override {}
    void OnCaptionChanged(const std::string&) override {}
    void OnProgressRange(int, int) override {}
    // Counts the calls and draws nothing; the total is printed beside the timing.
    void OnProgressPosition(int) override { ++progressMessages; }
    void OnShowOutputTab(int) override {}
    void OnPreviewPage(const std::filesystem::path&) override {}

private:
    struct : MessageListPort {
        void DeleteAllRows() override {}
        // Stays 0 even after AppendRow, which discards its row.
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

void Compare(const std::string& name, const std::filesystem::path& file, double goal) {
    // Both sides must find the file in the cache; otherwise wc, which runs first, would pay for
    // the disk reads and make the scan look better than it is.
    bench::WarmFileCache(file);
    const double reference = bench::TimeCommand("wc -l '" + file.string() + "'");
    // Declared before the host, which is constructed with it, so that it is destroyed after the
    // host.
    ConverterState state;
    state.ChosenTempPath = bench::BenchDataFolder();
    CountingHost host(state);
    const double seconds = bench::TimeSeconds([&] {
        // The callback takes the place of a file chooser: it selects the one file and returns
        // true. Opening and scanning are timed together.
        OpenCommand(state, host, [&] {
            state.SelectedFiles = {file};
            return true;
        });
        ScanJob(state, host);
    });
    bench::PrintComparison(name, seconds, "wc -l", reference, goal);
    // Index 0 is the record of the single file selected above, read once the scan job has
    // returned.
    std::printf("  %llu messages, %ld progress messages\n",
                static_cast<unsigned long long>(state.MailboxRecords[0].mailbox->MessageCount()),
                host.progressMessages);
}

}  // namespace

int main() {
    Compare("ScanMbox (1 GB)", bench::GeneratedMbox(), 1.5);
    Compare("ScanImm (1 GB)", bench::GeneratedImm(), 3.0);
    return 0;
}
