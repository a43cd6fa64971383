// bench_output: the EML export of the generated 1 GB MBOX (about 128,000 messages), on the
// machine's worker count and on one thread, beside `git mailsplit` of the same mailbox into the
// same file system (it too writes one file per message). Each figure is the median of three
// runs, each into an emptied folder with the mailbox cached. Goals: on four cores at most 0.7
// times the split, on one at most 1.0; pin with taskset to measure a core count. The scan runs
// first and is not part of the figure. Everything written is removed at the end. The same
// figures follow for the real-mail mailbox (bench/support/RealMail.h); there git mailsplit
// splits only at "From " lines that end in a time and year, so it writes a few files fewer
// than the export does.

#include <iostream>

#include "bench/support/BenchSupport.h"
#include "bench/support/HeadlessHost.h"
#include "bench/support/RealMail.h"
#include "core/ScanJob.h"
#include "output/EmlWriter.h"

// The figures for one mailbox; 0 when every message was saved.
int EmlExportFigures(const std::filesystem::path& mbox) {
    using namespace tarnwick;
    namespace fs = std::filesystem;
    constexpr int kRuns = 3;
    const fs::path work = bench::BenchDataFolder() / "output-bench";
    fs::remove_all(work);
    fs::create_directories(work / "temp");

    ConverterState state;
    bench::HeadlessHost host(state);
    bench::ScanAsOpened(state, host, {mbox}, work / "temp");
    state.MakeCurrent(0);

    const fs::path out = work / "out";
    auto fresh = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        bench::WarmFileCache(mbox);
    };
    const double splitSeconds = bench::MedianSeconds(
        kRuns,
        [&] {
            bench::TimeCommand("git mailsplit -o'" + out.string() + "' '" + mbox.string() + "'");
        },
        fresh);

    EmlSaveSummary summary;
    auto exportWith = [&](unsigned threads) {
        return bench::MedianSeconds(
            kRuns,
            [&] {
                summary = EmlSaveSummary{};
                state.JobRunning = 1;
                ExportEmlMailbox(state, host, out.string() + "/", summary, nullptr, threads);
                state.JobRunning = 0;
            },
            fresh);
    };
    const unsigned threads = EmlExportThreads();
    const double parallelSeconds = exportWith(threads);
    const double oneSeconds = exportWith(1);
    std::cout << "messages saved: " << summary.messagesSaved
              << ", not saved: " << summary.messagesNotSaved << "; median of " << kRuns
              << " runs each\n";
    const std::string size = std::to_string(fs::file_size(mbox) >> 20) + " MiB";
    // Pinned to one core the workers' line is a one-core figure too, and has its goal.
    bench::PrintComparison("EML export, " + std::to_string(threads) + " workers", parallelSeconds,
                           "git mailsplit", splitSeconds, threads > 1 ? 0.7 : 1.0);
    bench::PrintComparison("EML export, one thread", oneSeconds, "git mailsplit", splitSeconds,
                           1.0);
    std::cout << "(" << size
              << " mailbox) peak resident memory so far: " << bench::PeakResidentMiB() << " MiB\n";
    fs::remove_all(work);
    return summary.messagesNotSaved == 0 ? 0 : 1;
}

int main() {
    tarnwick::bench::PrintCores();
    const int generated = EmlExportFigures(tarnwick::bench::GeneratedMbox());
    const int realMail = tarnwick::bench::MeasureOnRealMail(EmlExportFigures);
    return generated != 0 ? generated : realMail;
}
