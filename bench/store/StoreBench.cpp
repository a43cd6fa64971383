// bench_store: the generated 1 GB mailbox saved (i) by the EML export of the save job, the
// reference, and (ii) as one PST along the route a conversion takes: each message's bytes as
// the EML writer makes them, imported (ImportMessage) and added to the PST writer, once with
// each message imported in turn and once imported on worker threads (ImportInOrder) beside
// the writer. All start from the same scan. Then the peak memory of writing no message, a quarter
// of the mailbox and all of it, each in a process of its own that scans the whole mailbox first (so
// the scan's offset table is the same in all three and the difference is the writer's); then the
// checker on the full PST, and a PST larger than 4 GiB.
//
// bench_store                         the whole run
// bench_store --no-big                the whole run without the PST past 4 GiB
// bench_store --big                   only the PST past 4 GiB
// bench_store --child N|all OUT.pst [MBOX_BYTES]
//     scans the generated mailbox of MBOX_BYTES (default 1 GB), writes its first N messages
//     into OUT.pst (import on threads) and prints the peak resident memory in MiB; this is how
//     the memory runs are made.
// bench_store --child-sequential N|all OUT.pst [MBOX_BYTES]
//     the same with each message imported in turn: the program to run under callgrind or
//     heaptrack with a small mailbox.
// bench_store --check PST
//     checks PST and prints its problems; the main run starts it as a child process to take
//     the checker's own peak memory.
// bench_store --curve
//     the worker-count curve: the PST written with 1, 2, 3, 4, 6 and 8 import workers, the
//     median of three runs each.
// bench_store --quick-share MBOX...
//     how many messages of each mailbox the importer reads without GMime's full parse, the
//     seconds their import takes against the parse's, and how many of each top-level media
//     type it leaves to the parse.
//
// Every figure's peak memory is that of a child process doing only that work (wait4), not the
// peak of this process. The first line gives the cores the run had (pin with taskset).

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/HeaderBlock.h"
#include "base/StrictMediaValue.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/HeadlessHost.h"
#include "core/ScanJob.h"
#include "output/EmlWriter.h"
#include "store/import/EmlImport.h"
#include "store/import/ParallelImport.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick;

// Opens and scans `mbox` as the Open command and the scan job do.
void Scan(ConverterState& state, bench::HeadlessHost& host, const fs::path& mbox,
          const fs::path& temp) {
    fs::create_directories(temp);
    bench::ScanAsOpened(state, host, {mbox}, temp);
    state.MakeCurrent(0);
}

// The first `limit` messages of the current mailbox into one PST folder: the bytes the EML
// writer would write, imported and added. With `parallel` the messages are imported on worker
// threads (ImportInOrder) while this thread writes them; else each in turn. Returns the
// messages written.
std::uint64_t WritePst(ConverterState& state, std::uint64_t limit, const fs::path& out,
                       bool parallel, unsigned threads = 0) {
    store::pst::FileSink sink(out);
    store::pst::PstWriter writer(sink);
    const auto folder = writer.CreateFolder(writer.TopOfPersonalFolders(), "Generated");
    const std::uint64_t count = std::min(limit, state.CurrentMailbox->MessageCount());
    std::mutex reading;
    auto bytesOf = [&](std::size_t i) -> std::optional<std::string> {
        Result<std::string> raw = [&] {
            std::lock_guard lock(reading);
            return state.CurrentMailbox->ReadMessageBytes(i);
        }();
        if (!raw) {
            std::fprintf(stderr, "message %zu unreadable: %s\n", i, raw.error().c_str());
            return std::nullopt;
        }
        return EmlBytesOf(std::move(*raw), state.CurrentIsImm);
    };
    std::uint64_t written = 0;
    if (parallel) {
        store::ImportInOrder(
            count, bytesOf,
            [&](std::size_t, store::mapi::Message&& message) {
                writer.AddMessage(folder, message);
                ++written;
            },
            threads);
    } else {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (const std::optional<std::string> bytes = bytesOf(i)) {
                writer.AddMessage(folder, store::ImportMessage(*bytes));
                ++written;
            }
        }
    }
    writer.Finish();
    return written;
}

// A PST past 4 GiB: 44 messages with a 100 MB attachment each; checked, then read back
// through libpff (message count and the last attachment's size) when pypff is installed.
void BigFile(const fs::path& work) {
    const fs::path pst = work / "big.pst";
    std::string data(100 * 1000 * 1000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
    const double seconds = bench::TimeSeconds([&] {
        store::pst::FileSink sink(pst);
        store::pst::PstWriter writer(sink);
        const auto folder = writer.CreateFolder(writer.TopOfPersonalFolders(), "Big");
        for (int i = 0; i < 44; ++i) {
            store::mapi::Message m;
            m.props.SetString(store::mapi::PidTagSubject, "big " + std::to_string(i));
            store::mapi::Attachment a;
            a.props.SetString(store::mapi::PidTagAttachLongFilename, "100mb.bin");
            a.props.SetBinary(store::mapi::PidTagAttachDataBinary, data);
            m.attachments.push_back(std::move(a));
            writer.AddMessage(folder, m);
        }
        writer.Finish();
    });
    std::printf("PST > 4 GiB: %.2f GB written in %.1f s, peak memory %.1f MiB\n",
                static_cast<double>(fs::file_size(pst)) / 1e9, seconds, bench::PeakResidentMiB());
    const auto problems = store::pst::CheckPstFile(pst);
    std::printf("tarnwick check (> 4 GiB): %zu problem(s)%s%s\n", problems.size(),
                problems.empty() ? "" : ", first: ", problems.empty() ? "" : problems[0].c_str());
    const std::string script =
        "/usr/bin/python3 -c \"import pypff; f=pypff.file(); f.open('" + pst.string() +
        "'); g=f.get_root_folder().get_sub_folder(1).get_sub_folder(1); "
        "m=g.get_sub_message(g.number_of_sub_messages-1); "
        "print('libpff (> 4 GiB):', g.number_of_sub_messages, 'messages, last', m.subject, "
        "'attachment', m.get_attachment(0).size, 'bytes')\"";
    std::fflush(stdout);
    if (std::system(script.c_str()) != 0)
        std::printf("libpff could not read the big file\n");
    fs::remove(pst);
}

int Child(const std::string& limitText, const fs::path& out, std::uint64_t mboxBytes,
          bool parallel) {
    const fs::path mbox = bench::GeneratedMbox(mboxBytes);
    ConverterState state;
    bench::HeadlessHost host(state);
    const fs::path temp = out.parent_path() / ("temp-" + out.stem().string());
    Scan(state, host, mbox, temp);
    const std::uint64_t limit =
        limitText == "all" ? UINT64_MAX : std::strtoull(limitText.c_str(), nullptr, 10);
    std::uint64_t written = 0;
    const double seconds =
        bench::TimeSeconds([&] { written = WritePst(state, limit, out, parallel); });
    std::fprintf(stderr, "%llu messages into %s in %.2f s\n",
                 static_cast<unsigned long long>(written), out.c_str(), seconds);
    std::printf("%.1f\n", bench::PeakResidentMiB());
    fs::remove_all(temp);
    return 0;
}

double ChildPeak(const std::string& self, std::uint64_t limit, const fs::path& out) {
    const std::string command =
        "'" + self + "' --child " + std::to_string(limit) + " '" + out.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    double peak = -1;
    if (pipe != nullptr) {
        if (std::fscanf(pipe, "%lf", &peak) != 1)
            peak = -1;
        ::pclose(pipe);
    }
    return peak;
}

}  // namespace

int CheckOnly(const fs::path& pst) {
    const auto problems = store::pst::CheckPstFile(pst);
    std::printf("tarnwick check: %zu problem(s)%s%s\n", problems.size(),
                problems.empty() ? "" : ", first: ", problems.empty() ? "" : problems[0].c_str());
    return problems.empty() ? 0 : 1;
}

int Curve() {
    const fs::path mboxPath = bench::GeneratedMbox();
    const fs::path work = bench::BenchDataFolder() / "store-bench-curve";
    fs::remove_all(work);
    ConverterState state;
    bench::HeadlessHost host(state);
    Scan(state, host, mboxPath, work / "temp");
    const fs::path pst = work / "curve.pst";
    std::printf(
        "worker-count curve (PST of the whole mailbox, import on N workers beside the "
        "writer; median of 3):\n");
    for (unsigned threads : {1U, 2U, 3U, 4U, 6U, 8U}) {
        const double seconds = bench::MedianSeconds(
            3, [&] { WritePst(state, UINT64_MAX, pst, true, threads); },
            [&] { bench::WarmFileCache(mboxPath); });
        std::printf("  %u worker(s): %.2f s\n", threads, seconds);
        std::fflush(stdout);
        fs::remove(pst);
    }
    std::printf("(the default on this machine: %u)\n", store::DefaultImportThreads());
    fs::remove_all(work);
    return 0;
}

// The top-level "type/subtype" of a message in lower case, or why it cannot be told.
std::string TopMediaType(std::string_view bytes) {
    const std::optional<HeaderBlock> top = ReadHeaderBlock(bytes, 0, false);
    if (!top)
        return "(header block not plain)";
    const std::optional<std::string_view> value = top->Value(HeaderName::ContentType);
    if (!value)
        return "(no Content-Type)";
    const std::optional<StrictMediaValue> type = ReadStrictMediaType(*value);
    if (!type)
        return "(Content-Type not plain)";
    std::string text = std::string(type->type) + "/" + std::string(type->subtype);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The share of each mailbox's messages (their EML bytes) that ImportMessage reads without
// the parse, the time their import takes on this thread against the parse's, and the
// top-level media types of those it parses.
int QuickShare(const std::vector<fs::path>& mailboxes) {
    for (const fs::path& mbox : mailboxes) {
        ConverterState state;
        bench::HeadlessHost host(state);
        const fs::path temp = fs::temp_directory_path() / "bench-store-quick-share";
        Scan(state, host, mbox, temp);
        const std::uint64_t count = state.CurrentMailbox->MessageCount();
        std::uint64_t quick = 0;
        std::map<std::string, std::uint64_t> parsed;
        double quickSeconds = 0;         // importing the messages read quickly
        double quickByParseSeconds = 0;  // the same messages through the parse
        double parseSeconds = 0;         // importing the others
        for (std::uint64_t i = 0; i < count; ++i) {
            Result<std::string> raw = state.CurrentMailbox->ReadMessageBytes(i);
            if (!raw)
                continue;
            const std::string bytes = EmlBytesOf(std::move(*raw), state.CurrentIsImm);
            const bool sure = store::ImportsWithoutParse(bytes);
            const double importSeconds =
                bench::TimeSeconds([&] { (void)store::ImportMessage(bytes); });
            if (!sure) {
                parseSeconds += importSeconds;
                ++parsed[TopMediaType(bytes)];
                continue;
            }
            ++quick;
            quickSeconds += importSeconds;
            quickByParseSeconds +=
                bench::TimeSeconds([&] { (void)store::ImportMessageByParse(bytes); });
        }
        fs::remove_all(temp);
        std::printf("%s: %llu messages, %llu imported without the parse (%.1f %%)\n", mbox.c_str(),
                    static_cast<unsigned long long>(count), static_cast<unsigned long long>(quick),
                    count == 0 ? 0.0 : 100.0 * static_cast<double>(quick) / count);
        std::printf(
            "  one thread: %.2f s importing those (%.2f s through the parse), %.2f s "
            "importing the others\n",
            quickSeconds, quickByParseSeconds, parseSeconds);
        for (const auto& [type, n] : parsed)
            std::printf("  parsed, %s: %llu\n", type.c_str(), static_cast<unsigned long long>(n));
    }
    return 0;
}

int main(int argc, char** argv) {
    const bool child = argc >= 2 && std::string(argv[1]).starts_with("--child");
    if (!child)
        bench::PrintCores();  // a memory child's only output is its figure
    if (argc == 3 && std::string(argv[1]) == "--check")
        return CheckOnly(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "--curve")
        return Curve();
    if (argc >= 3 && std::string(argv[1]) == "--quick-share")
        return QuickShare(std::vector<fs::path>(argv + 2, argv + argc));
    if (argc == 2 && std::string(argv[1]) == "--big") {
        const fs::path work = bench::BenchDataFolder() / "store-bench-big";
        fs::create_directories(work);
        BigFile(work);
        fs::remove_all(work);
        return 0;
    }
    if ((argc == 4 || argc == 5) &&
        (std::string(argv[1]) == "--child" || std::string(argv[1]) == "--child-sequential"))
        return Child(argv[2], argv[3],
                     argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1'000'000'000ULL,
                     std::string(argv[1]) == "--child");
    const bool big = !(argc == 2 && std::string(argv[1]) == "--no-big");

    const fs::path mboxPath = bench::GeneratedMbox();
    const fs::path work = bench::BenchDataFolder() / "store-bench";
    fs::remove_all(work);
    fs::create_directories(work / "eml");
    ConverterState state;
    bench::HeadlessHost host(state);
    Scan(state, host, mboxPath, work / "temp");
    const std::uint64_t messages = state.CurrentMailbox->MessageCount();
    std::printf("mailbox: %s, %llu messages, %.0f MB\n", mboxPath.c_str(),
                static_cast<unsigned long long>(messages),
                static_cast<double>(fs::file_size(mboxPath)) / 1e6);

    bench::WarmFileCache(mboxPath);
    SaveOptions options;
    options.destinationFolder = (work / "eml").string() + "/";
    EmlSaveSummary summary;
    const double emlSeconds = bench::TimeSeconds([&] {
        state.JobRunning = 1;
        summary = SaveAsEml(state, host, options);
        state.JobRunning = 0;
    });
    fs::remove_all(work / "eml");
    std::printf("EML export: %llu messages saved, %llu not saved\n",
                static_cast<unsigned long long>(summary.messagesSaved),
                static_cast<unsigned long long>(summary.messagesNotSaved));

    bench::WarmFileCache(mboxPath);
    const fs::path pst = work / "all.pst";
    std::uint64_t written = 0;
    const double sequentialSeconds =
        bench::TimeSeconds([&] { written = WritePst(state, UINT64_MAX, pst, false); });
    std::printf("PST: %llu messages, %.0f MB\n", static_cast<unsigned long long>(written),
                static_cast<double>(fs::file_size(pst)) / 1e6);
    fs::remove(pst);
    bench::PrintComparison("PST, import in turn", sequentialSeconds, "EML export", emlSeconds, 2.0);
    bench::WarmFileCache(mboxPath);
    const double pstSeconds =
        bench::TimeSeconds([&] { written = WritePst(state, UINT64_MAX, pst, true); });
    bench::PrintComparison("PST, import on threads", pstSeconds, "EML export", emlSeconds, 2.0);
    std::printf("(import on %u worker thread(s) beside the writer's thread)\n",
                store::DefaultImportThreads());

    const std::string self = fs::canonical("/proc/self/exe").string();
    double checkPeak = -1;
    const double checkSeconds = bench::MedianSeconds(3, [&] {
        checkPeak = bench::ChildPeakMiB({self, "--check", pst.string()}, true);
    });
    const fs::path readpstOut = work / "readpst";
    double readpstPeak = -1;
    const double readpstSeconds = bench::MedianSeconds(
        3,
        [&] {
            readpstPeak = bench::ChildPeakMiB(
                {"/usr/bin/readpst", "-q", "-j", "0", "-o", readpstOut.string(), pst.string()});
        },
        [&] {
            fs::remove_all(readpstOut);
            fs::create_directories(readpstOut);
        });
    fs::remove_all(readpstOut);
    bench::PrintComparison("tarnwick check", checkSeconds, "readpst -j 0", readpstSeconds, 1.0);
    std::printf("peak memory: check %.1f MiB (goal < 300), readpst %.1f MiB (%.0f MB PST)\n",
                checkPeak, readpstPeak, static_cast<double>(fs::file_size(pst)) / 1e6);
    fs::remove(pst);

    const double scanPeak = ChildPeak(self, 0, work / "none.pst");
    fs::remove(work / "none.pst");
    const double quarterPeak = ChildPeak(self, messages / 4, work / "quarter.pst");
    fs::remove(work / "quarter.pst");
    const double allPeak = ChildPeak(self, messages, work / "all.pst");
    fs::remove(work / "all.pst");
    std::printf(
        "peak memory (scan of the whole mailbox, then N messages written): none %.1f MiB, "
        "quarter %.1f MiB, all %.1f MiB\n",
        scanPeak, quarterPeak, allPeak);
    std::printf("peak memory growth from a quarter to all: %.1f %% (goal <= 20 %%) %s\n",
                quarterPeak > 0 ? (allPeak / quarterPeak - 1) * 100 : 0.0,
                quarterPeak > 0 && allPeak <= quarterPeak * 1.2 ? "ok" : "MISSED");
    if (big) {
        const double bigPeak = bench::ChildPeakMiB({self, "--big"}, true);
        std::printf("peak memory of the > 4 GiB run on its own: %.1f MiB\n", bigPeak);
    }
    fs::remove_all(work);
    return summary.messagesNotSaved == 0 && written == messages ? 0 : 1;
}
