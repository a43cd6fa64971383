// EML export of the generated 1 GB MBOX (about 120,000 messages), timed beside `cp` of the same
// file into the same folder. Goal: at most 3 times the copy. The scan runs first and is not
// part of the figure. Everything written is removed at the end.

#include <iostream>

#include "bench/support/BenchSupport.h"
#include "bench/support/HeadlessHost.h"
#include "core/ScanJob.h"
#include "output/EmlWriter.h"

namespace {

using namespace tarnwick;

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path mbox = bench::GeneratedMbox();
    const fs::path work = bench::BenchDataFolder() / "output-bench";
    fs::remove_all(work);
    fs::create_directories(work / "eml");
    fs::create_directories(work / "temp");

    ConverterState state;
    bench::HeadlessHost host(state);
    bench::ScanAsOpened(state, host, {mbox}, work / "temp");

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
