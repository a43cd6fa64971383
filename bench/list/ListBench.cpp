// bench_list: the list fill over the generated 1 GB mailbox (headless host, every row built),
// on the machine's worker count and on one thread, beside GMime alone parsing the same
// messages on one thread, read the same way. Each figure is the median of three runs. Goal: the
// list fill on the workers in at most half the time of the bare single-thread parse (on four
// cores); pin with taskset to measure a core count.
//
// The same figures follow for the real-mail mailbox (bench/support/RealMail.h) of the same size.
//
// bench_list [MBOX_BYTES]    the mailbox sizes (default 1 GB), for quicker profiling

#include <cstdio>
#include <iostream>

#include "bench/support/BareParse.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/HeadlessHost.h"
#include "bench/support/RealMail.h"
#include "content/ListFill.h"
#include "content/MimeMessage.h"

namespace tarnwick {
namespace {

constexpr int kRuns = 3;

}  // namespace
}  // namespace tarnwick

// The figures for one mailbox; 0 when every message gave a row.
int ListFillFigures(const std::filesystem::path& mbox) {
    using namespace tarnwick;
    bench::WarmFileCache(mbox);

    ConverterState state;
    state.ChosenTempPath = bench::BenchDataFolder();
    bench::HeadlessHost host(state, true);
    TreeItem item = kNoTreeItem;
    MailboxFile* opened = bench::LoadMailboxForListing(state, host, mbox, item);
    if (opened == nullptr) {
        std::cerr << "cannot open " << mbox << "\n";
        return 1;
    }
    MailboxFile& mailbox = *opened;

    auto listWith = [&](unsigned threads) {
        return bench::MedianSeconds(kRuns, [&] {
            state.ChosenTreeItem = item;
            state.JobRunning = 1;
            ListFill(state, host, threads);
        });
    };
    const unsigned threads = ListFillThreads();
    const double parallelSeconds = listWith(threads);
    const std::size_t rows = host.list.rows.size();
    const double oneSeconds = listWith(1);

    EnsureMimeLibrary();
    std::size_t parsed = 0;
    const double parseSeconds =
        bench::MedianSeconds(kRuns, [&] { parsed = bench::BareParse(mailbox); });

    std::printf("messages: %llu, rows: %zu, parsed by GMime: %zu; median of %d runs each\n",
                static_cast<unsigned long long>(mailbox.MessageCount()), rows, parsed, kRuns);
    // The half-the-parse goal is for several cores; pinned to one, the workers' line is a
    // one-thread figure and has the one-thread goal.
    bench::PrintComparison("list fill, " + std::to_string(threads) + " workers", parallelSeconds,
                           "bare GMime parse", parseSeconds, threads > 1 ? 0.5 : 1.3);
    bench::PrintComparison("list fill, one thread", oneSeconds, "bare GMime parse", parseSeconds,
                           1.3);
    std::printf("peak memory of the process so far: %.1f MiB\n", bench::PeakResidentMiB());
    return rows == mailbox.MessageCount() ? 0 : 1;
}

int main(int argc, char** argv) {
    tarnwick::bench::PrintCores();
    const std::uint64_t size = argc > 1 ? std::stoull(argv[1]) : 1'000'000'000ULL;
    const int generated = ListFillFigures(tarnwick::bench::GeneratedMbox(size));
    const int realMail = tarnwick::bench::MeasureOnRealMail(ListFillFigures, size);
    return generated != 0 ? generated : realMail;
}
