// bench_store: the generated 1 GB mailbox (i) as loose .eml files, the reference, and (ii) as
// one PST through the importer and the writer; then the peak memory of writing a quarter of
// the mailbox and all of it, each in a process of its own; then the checker on the full PST.
//
// bench_store [--child FRACTION OUT.pst]   (the child mode is how the memory runs are made)

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "store/import/EmlImport.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick;

// Calls `each` with every message of the mbox, read as a stream (the mailbox is never mapped
// or held whole, so the peak memory is the writer's own); returns the message count.
std::size_t ForEachMessage(const fs::path& mbox, std::size_t limit,
                           const std::function<void(std::string_view)>& each) {
    std::ifstream in(mbox, std::ios::binary);
    std::string line;
    std::string message;
    std::size_t count = 0;
    bool started = false;
    while (count < limit && std::getline(in, line)) {
        // With a start position of 0, rfind tests only the front of the line. Such a line closes
        // the message before it and is not itself passed on; anything ahead of the first one is
        // dropped by the clear below.
        if (line.rfind("From ", 0) == 0) {
            if (started) {
                // The view is good only during the call, since the same string is cleared and
                // refilled for the next message.
                each(message);
                ++count;
            }
            message.clear();
            started = true;
            continue;
        }
        message += line;
        // getline removes the line end, so it is put back; a final line without one gains it.
        message += '\n';
    }
    // No separator follows the last message, so it is handed over here, unless the limit was
    // reached or nothing came after the final separator.
    if (started && count < limit && !message.empty()) {
        each(message);
        ++count;
    }
    return count;
}

std::size_t WritePst(const fs::path& mbox, std::size_t limit, const fs::path& out) {
    store::pst::FileSink sink(out);
    store::pst::PstWriter writer(sink);
    const auto folder = writer.CreateFolder(writer.TopOfPersonalFolders(), "Generated");
    // Each message is imported and added as soon as it is read, so no list of messages builds up
    // and distorts the memory figure.
    const std::size_t count = ForEachMessage(mbox, limit, [&](std::string_view bytes) {
        writer.AddMessage(folder, store::ImportMessage(bytes));
    });
    writer.Finish();
    return count;
}

// A PST past 4 GiB: 44 messages with a 100 MB attachment each; checked, then read back
// through libpff (message count and the last attachment's size) when pypff is installed.
void BigFile(const fs::path& work) {
    const fs::path pst = work / "big.pst";
    // 44 attachments of 100,000,000 bytes make 4,400,000,000, past the 4,294,967,296 that 32-bit
    // offsets can reach.
    std::string data(100 * 1000 * 1000, '\0');
    // The first term repeats every 256 bytes; the second shifts the pattern by one every 4093
    // bytes, so that neighbouring stretches differ. At i = 4093 the sum is 28652 and the byte
    // 0xEC.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
    const double seconds = bench::TimeSeconds([&] {
        // Sink and writer live only inside the timed lambda, so their destruction counts towards
        // the time and is over before the file's size is read.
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
    // The path sits in single quotes inside a double-quoted shell argument, so it must contain
    // neither kind of quote.
    const std::string script =
        "/usr/bin/python3 -c \"import pypff; f=pypff.file(); f.open('" + pst.string() +
        "'); g=f.get_root_folder().get_sub_folder(1).get_sub_folder(1); "
        "m=g.get_sub_message(g.number_of_sub_messages-1); "
        "print('libpff (> 4 GiB):', g.number_of_sub_messages, 'messages, last', m.subject, "
        "'attachment', m.get_attachment(0).size, 'bytes')\"";
    // Python writes to the same output. Without the flush, lines still buffered here could appear
    // after its own.
    std::fflush(stdout);
    if (std::system(script.c_str()) != 0)
        std::printf("libpff could not read the big file\n");
    fs::remove(pst);
}

int Child(std::size_t limit, const fs::path& out) {
    WritePst(bench::GeneratedMbox(), limit, out);
    // This number must be the first thing on standard output, because ChildPeak parses it from the
    // pipe.
    std::printf("%.1f\n", bench::PeakResidentMiB());
    return 0;
}

// A process's peak never falls again, so each size is measured in a fresh run of this program. The
// result is -1 when the child cannot be started or prints no number. pclose waits for the child to
// exit, so the caller can then delete its output.
double ChildPeak(const std::string& self, std::size_t limit, const fs::path& out) {
    const std::string command =
        "'" + self + "' --child " + std::to_string(limit) + " '" + out.string() + "'";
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

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--big") {
        const fs::path work = bench::BenchDataFolder() / "store-bench-big";
        fs::create_directories(work);
        BigFile(work);
        fs::remove_all(work);
        return 0;
    }
    // Has to return before the work folder is cleared below: the parent has the child write its
    // PST into that very folder.
    if (argc == 4 && std::string(argv[1]) == "--child")
        return Child(std::strtoull(argv[2], nullptr, 10), argv[3]);
    const fs::path mboxPath = bench::GeneratedMbox();
    const fs::path work = bench::BenchDataFolder() / "store-bench";
    fs::remove_all(work);
    fs::create_directories(work / "eml");
    bench::WarmFileCache(mboxPath);
    const std::size_t all = SIZE_MAX;

    std::size_t messages = 0;
    const double emlSeconds = bench::TimeSeconds([&] {
        messages =
            ForEachMessage(mboxPath, all, [&, n = std::size_t{0}](std::string_view bytes) mutable {
                // n belongs to the lambda and lasts from call to call, which names the files
                // 1.eml, 2.eml and so on.
                std::ofstream out(work / "eml" / (std::to_string(++n) + ".eml"), std::ios::binary);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            });
    });
    // Deleted outside the timing, and before the PST needs the disk space.
    fs::remove_all(work / "eml");
    std::printf("mailbox: %s, %zu messages, %.0f MB\n", mboxPath.c_str(), messages,
                static_cast<double>(fs::file_size(mboxPath)) / 1e6);
    const fs::path pst = work / "all.pst";
    const double pstSeconds = bench::TimeSeconds([&] { WritePst(mboxPath, all, pst); });
    bench::PrintComparison("PST through the importer", pstSeconds, "loose .eml files", emlSeconds,
                           2.0);
    std::printf("PST size: %.0f MB\n", static_cast<double>(fs::file_size(pst)) / 1e6);

    const double checkSeconds = bench::TimeSeconds([&] {
        const auto problems = store::pst::CheckPstFile(pst);
        std::printf(
            "tarnwick check: %zu problem(s)%s%s\n", problems.size(),
            problems.empty() ? "" : ", first: ", problems.empty() ? "" : problems[0].c_str());
    });
    std::printf("check took %.1f s\n", checkSeconds);
    fs::remove(pst);

    // Resolved here and not in the command, where /proc/self would mean the shell or whatever it
    // starts. The full path also works from any current directory.
    const std::string self = fs::canonical("/proc/self/exe").string();
    const double quarterPeak = ChildPeak(self, messages / 4, work / "quarter.pst");
    fs::remove(work / "quarter.pst");
    const double allPeak = ChildPeak(self, messages, work / "all.pst");
    fs::remove(work / "all.pst");
    // With a quarter at 40 MiB and all at 46, growth is 15 % and the goal is met; at 50 it is 25 %
    // and missed. A quarter run that failed (-1) prints a growth of 0.0 and MISSED.
    std::printf("peak memory: quarter %.1f MiB, all %.1f MiB, growth %.1f %% (goal <= 20 %%) %s\n",
                quarterPeak, allPeak, quarterPeak > 0 ? (allPeak / quarterPeak - 1) * 100 : 0.0,
                quarterPeak > 0 && allPeak <= quarterPeak * 1.2 ? "ok" : "MISSED");
    BigFile(work);
    fs::remove_all(work);
    return 0;
}
