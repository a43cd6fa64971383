// bench_convert: the command line as a user runs it on the generated 1 GB mailbox. `tarnwick
// convert --to pst` and `tarnwick eml-to-pst` of the EML export's folder, each timed beside
// `tarnwick convert --to eml` of the same mailbox in the same run (goal: at most 1.5 times);
// the PST conversion again on 1, 2 and all of the cores this process may use (taskset within
// its own affinity, so a pinned run stays on its cores); and the peak memory of the PST
// conversion and of eml-to-pst for a quarter of the mailbox and for all of it (goal: within
// 20 %). Times and peak memories are medians of three runs; the conversions include the
// scan. The first comparison follows for the real-mail mailbox too (bench/support/RealMail.h).
// Everything written is removed at the end.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/RealMail.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick;

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs a shell command in a child process of its own; its wall time, peak resident memory
// and exit status.
Run RunMeasured(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Convert(const std::string& to, const fs::path& dest, const fs::path& temp,
                    const fs::path& mbox) {
    return std::string(TARNWICK_CLI_PATH) + " convert --quiet --temp '" + temp.string() +
           "' --to " + to + " --dest '" + dest.string() + "' '" + mbox.string() +
           "' >/dev/null 2>&1";
}

Run ConvertFresh(const std::string& to, const fs::path& work, const fs::path& mbox,
                 const std::string& prefix = "") {
    fs::remove_all(work / "out");
    fs::create_directories(work / "out");
    fs::create_directories(work / "temp");
    ::sync();
    const Run run = RunMeasured(prefix + Convert(to, work / "out", work / "temp", mbox));
    if (run.status != 0)
        std::cerr << "convert --to " << to << " exited " << run.status << "\n";
    return run;
}

// eml-to-pst of `folder` (an EML export) into a fresh PST in `work`.
Run EmlToPstFresh(const fs::path& work, const fs::path& folder) {
    const fs::path pst = work / "eml-to-pst.pst";
    fs::remove(pst);
    ::sync();
    const Run run = RunMeasured(std::string(TARNWICK_CLI_PATH) + " eml-to-pst --quiet '" +
                                pst.string() + "' '" + folder.string() + "' >/dev/null 2>&1");
    if (run.status != 0)
        std::cerr << "eml-to-pst exited " << run.status << "\n";
    fs::remove(pst);
    return run;
}

// Three runs: the median wall time and, on its own, the median peak memory; the status is
// the worst of the three.
Run MedianRun(const std::function<Run()>& once) {
    const std::vector<Run> runs = {once(), once(), once()};
    Run median;
    median.status = 0;
    std::vector<double> seconds;
    std::vector<double> peaks;
    for (const Run& run : runs) {
        seconds.push_back(run.seconds);
        peaks.push_back(run.peakMiB);
        if (run.status != 0)
            median.status = run.status;
    }
    median.seconds = bench::Median(seconds);
    median.peakMiB = bench::Median(peaks);
    return median;
}

// The first `count` CPUs this process may run on, as a taskset list.
std::string FirstCpus(unsigned count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return "0";
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            list += (list.empty() ? "" : ",") + std::to_string(cpu);
            --count;
        }
    }
    return list;
}

// The first comparison again on real mail: convert --to pst beside convert --to eml.
int RealMailConvertFigures(const fs::path& mbox) {
    const fs::path work = bench::BenchDataFolder() / "convert-bench";
    fs::remove_all(work);
    bench::WarmFileCache(mbox);
    const Run eml = MedianRun([&] { return ConvertFresh("eml", work, mbox); });
    const Run pst = MedianRun([&] { return ConvertFresh("pst", work, mbox); });
    bench::PrintComparison("convert --to pst, real mail", pst.seconds,
                           "convert --to eml of the same mailbox", eml.seconds, 1.5);
    fs::remove_all(work);
    return eml.status == 0 && pst.status == 0 ? 0 : 1;
}

}  // namespace

int main() {
    bench::PrintCores();
    const fs::path mbox = bench::GeneratedMbox();
    const fs::path quarter = bench::GeneratedMbox(250'000'000ULL);
    const fs::path work = bench::BenchDataFolder() / "convert-bench";
    fs::remove_all(work);
    bench::WarmFileCache(mbox);
    const std::string size = std::to_string(fs::file_size(mbox) >> 20) + " MiB";

    const Run eml = MedianRun([&] { return ConvertFresh("eml", work, mbox); });
    const Run pst = MedianRun([&] { return ConvertFresh("pst", work, mbox); });
    bench::PrintComparison("convert --to pst (" + size + ")", pst.seconds,
                           "convert --to eml of the same mailbox", eml.seconds, 1.5);

    // The EML export kept, and converted back; its folder is named after the mailbox.
    ConvertFresh("eml", work, mbox);
    fs::rename(work / "out", work / "export");
    const fs::path exported = work / "export" / mbox.filename();
    const Run back = MedianRun([&] { return EmlToPstFresh(work, exported); });
    bench::PrintComparison("eml-to-pst of the EML export", back.seconds,
                           "convert --to eml of the same mailbox", eml.seconds, 1.5);

    const unsigned cores = bench::UsableCores();
    for (const unsigned use : {1U, 2U, cores}) {
        const Run run = MedianRun(
            [&] { return ConvertFresh("pst", work, mbox, "taskset -c " + FirstCpus(use) + " "); });
        std::printf("convert --to pst on %u core(s): %.2f s\n", use, run.seconds);
    }

    bench::WarmFileCache(quarter);
    const Run small = MedianRun([&] { return ConvertFresh("pst", work, quarter); });
    std::printf(
        "peak memory of convert --to pst: %.0f MiB for a quarter, %.0f MiB for all "
        "(ratio %.2f, goal <= 1.20)\n",
        small.peakMiB, pst.peakMiB, pst.peakMiB / small.peakMiB);
    ConvertFresh("eml", work, quarter);
    const Run smallBack =
        MedianRun([&] { return EmlToPstFresh(work, work / "out" / quarter.filename()); });
    std::printf(
        "peak memory of eml-to-pst: %.1f MiB for a quarter, %.1f MiB for all "
        "(ratio %.2f, goal <= 1.20)\n",
        smallBack.peakMiB, back.peakMiB, back.peakMiB / smallBack.peakMiB);
    fs::remove_all(work);
    const int realMail = bench::MeasureOnRealMail(RealMailConvertFigures);
    return eml.status == 0 && pst.status == 0 && back.status == 0 && small.status == 0 &&
                   smallBack.status == 0 && realMail == 0
               ? 0
               : 1;
}
