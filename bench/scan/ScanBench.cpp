// The scan of a 1 GB mailbox through the real scan job (progress messages included) beside
// `wc -l` on the same cached file. Goals: MBOX at most 1.5 times wc -l, IMM at most 3 times.
// The LF-only IMM case (every separator looks back for its header block) must stay linear:
// 256 MB within 10 times wc -l (a look back to the file's start per message would take hours).
// `tarnwick scan` as a user runs it, start-up and all, within 1.2 times wc -l. The MBOX cases
// run on real mail too (bench/support/RealMail.h), with the same goals.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/HeadlessHost.h"
#include "bench/support/RealMail.h"
#include "core/ScanJob.h"

namespace {

using namespace tarnwick;

void Compare(const std::string& name, const std::filesystem::path& file, double goal) {
    bench::WarmFileCache(file);
    const double reference = bench::TimeCommand("wc -l '" + file.string() + "'");
    ConverterState state;
    bench::HeadlessHost host(state);
    const double seconds = bench::TimeSeconds(
        [&] { bench::ScanAsOpened(state, host, {file}, bench::BenchDataFolder()); });
    bench::PrintComparison(name, seconds, "wc -l", reference, goal);
    std::printf("  %llu messages, %llu progress messages\n",
                static_cast<unsigned long long>(state.MailboxRecords[0].mailbox->MessageCount()),
                static_cast<unsigned long long>(host.progressMessages));
}

// The command and wc -l take turns, so that a change in the machine's load falls on both.
void CompareCommand(const std::string& name, const std::filesystem::path& file, double goal) {
    bench::WarmFileCache(file);
    constexpr int kRuns = 5;
    std::vector<double> command;
    std::vector<double> reference;
    for (int run = 0; run < kRuns; ++run) {
        command.push_back(
            bench::TimeCommand(std::string(TARNWICK_CLI_PATH) + " scan '" + file.string() + "'"));
        reference.push_back(bench::TimeCommand("wc -l '" + file.string() + "'"));
    }
    bench::PrintComparison(name, bench::Median(command), "wc -l", bench::Median(reference), goal);
}

// The MBOX scan again on real mail, after checking that the command line's scan finds every
// message the mailbox was written with.
int CompareRealMail() {
    const auto realMail = bench::RealMailMbox();
    if (!realMail) {
        return 0;
    }
    bench::PrintRealMailbox(*realMail);
    const bool counted = bench::ScanCountMatches(*realMail);
    CompareCommand("tarnwick scan, real mail (1 GB)", realMail->file, 1.2);
    Compare("ScanMbox, real mail (1 GB)", realMail->file, 1.5);
    return counted ? 0 : 1;
}

}  // namespace

int main() {
    bench::PrintCores();
    CompareCommand("tarnwick scan (1 GB MBOX)", bench::GeneratedMbox(), 1.2);
    Compare("ScanMbox (1 GB)", bench::GeneratedMbox(), 1.5);
    Compare("ScanImm (1 GB)", bench::GeneratedImm(), 3.0);
    Compare("ScanImm, LF only (256 MB)", bench::GeneratedLfOnlyImm(256'000'000ULL), 10.0);
    return CompareRealMail();
}
