// The list fill over the generated 1 GB mailbox (headless host, every row built) beside GMime
// alone parsing the same messages, read the same way, in the same run.

#include <gmime/gmime.h>

#include <cstdio>
#include <iostream>

#include "bench/support/BenchSupport.h"
#include "bench/support/HeadlessHost.h"
#include "content/ListFill.h"
#include "content/MimeMessage.h"

namespace tarnwick {
namespace {

std::size_t RowBytes(const std::vector<MessageListRow>& rows) {
    std::size_t bytes = rows.capacity() * sizeof(MessageListRow);
    for (const MessageListRow& row : rows) {
        for (const std::string* text :
             {&row.fileName, &row.to, &row.from, &row.subject, &row.date}) {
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
    const double listPeakMiB = bench::PeakResidentMiB();
    const std::size_t rows = host.list.rows.size();
    const double rowMiB = static_cast<double>(RowBytes(host.list.rows)) / (1024.0 * 1024.0);

    EnsureMimeLibrary();
    std::size_t parsed = 0;
    const double parseSeconds = bench::TimeSeconds([&] {
        for (std::uint64_t k = 0; k < mailbox.MessageCount(); ++k) {
            auto bytes = mailbox.ReadMessageBytes(k);
            if (!bytes) {
                continue;
            }
            // The message from its "From " line on, as the list fill hands it to the parser.
            std::string_view text(*bytes);
            text.remove_prefix(text.starts_with("\r\n") ? 2 : text.starts_with('\n') ? 1 : 0);
            GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
            GMimeParser* parser = g_mime_parser_new_with_stream(stream);
            GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
            parsed += message != nullptr ? 1 : 0;
            if (message != nullptr) {
                g_object_unref(message);
            }
            g_object_unref(parser);
            g_object_unref(stream);
        }
    });

    std::printf("messages: %llu, rows: %zu, parsed by GMime: %zu\n",
                static_cast<unsigned long long>(mailbox.MessageCount()), rows, parsed);
    bench::PrintComparison("list fill", listSeconds, "bare GMime parse", parseSeconds, 1.3);
    std::printf(
        "peak memory: %.1f MiB before the list fill, %.1f MiB after it; rows hold %.1f MiB\n",
        startMiB, listPeakMiB, rowMiB);
    return 0;
}
