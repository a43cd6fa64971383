// The list fill over the generated 1 GB mailbox (headless host, every row built) beside GMime
// alone parsing the same messages, read the same way, in the same run.

#include <cstdio>
#include <iostream>

#include "bench/support/BareParse.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/HeadlessHost.h"
#include "content/ListFill.h"
#include "content/MimeMessage.h"

namespace tarnwick {
namespace {

// Times ListFill on one mailbox, then a bare parse of the same messages, and prints the two side
// by side with memory figures. ListFill works on the tree item chosen in the shared state and
// leaves its rows in the host, where RowBytes adds up their memory, unused vector slots included.
std::size_t RowBytes(const std::vector<MessageListRow>& rows) {
    std::size_t bytes = rows.capacity() * sizeof(MessageListRow);
    for (const MessageListRow& row : rows) {
        for (const std::string* text :
             {&row.fileName, &row.to, &row.from, &row.subject, &row.date}) {
            // Text of up to 15 characters lies inside the libstdc++ string object, already counted
            // with the row; longer text adds its heap block and terminator, so a capacity of 30
            // adds 31 bytes.
            bytes += text->capacity() > 15 ? text->capacity() + 1 : 0;
        }
    }
    return bytes;
}

}  // namespace
}  // namespace tarnwick

// An optional argument sets the mailbox size in bytes (default 1 GB), for quicker profiling.
int main(int argc, char** argv) {
    using namespace tarnwick;
    const std::uint64_t size = argc > 1 ? std::stoull(argv[1]) : 1'000'000'000ULL;
    const std::filesystem::path mbox = bench::GeneratedMbox(size);
    // The fill runs first and would otherwise bear the disk reads that the parse is then spared.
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
    state.ChosenTreeItem = item;

    const double startMiB = bench::PeakResidentMiB();
    const double listSeconds = bench::TimeSeconds([&] {
        state.JobRunning = 1;
        ListFill(state, host);
    });
    // Read before the parse starts, so that GMime's own memory cannot raise this peak.
    const double listPeakMiB = bench::PeakResidentMiB();
    const std::size_t rows = host.list.rows.size();
    const double rowMiB = static_cast<double>(RowBytes(host.list.rows)) / (1024.0 * 1024.0);

    // Kept outside the timed block so that library setup does not count as parsing time.
    EnsureMimeLibrary();
    std::size_t parsed = 0;
    const double parseSeconds = bench::TimeSeconds([&] { parsed = bench::BareParse(mailbox); });

    std::printf("messages: %llu, rows: %zu, parsed by GMime: %zu\n",
                static_cast<unsigned long long>(mailbox.MessageCount()), rows, parsed);
    // The goal is a ratio: a 10 s parse allows the fill 13 s.
    bench::PrintComparison("list fill", listSeconds, "bare GMime parse", parseSeconds, 1.3);
    std::printf(
        "peak memory: %.1f MiB before the list fill, %.1f MiB after it; rows hold %.1f MiB\n",
        startMiB, listPeakMiB, rowMiB);
    return 0;
}
