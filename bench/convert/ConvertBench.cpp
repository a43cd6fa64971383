// bench_convert: `tarnwick convert --to pst` of the generated 1 GB mailbox timed beside
// `tarnwick convert --to eml` of the same mailbox in the same run (goal: at most 1.5 times),
// the PST conversion again on 1, 2 and all cores (taskset), and the peak memory of the PST
// conversion for a quarter of the mailbox and for all of it (goal: within 20 %). Both
// conversions include the scan. Everything written is removed at the end.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "bench/support/BenchSupport.h"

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

}  // namespace

int main() {
    const fs::path mbox = bench::GeneratedMbox();
    const fs::path quarter = bench::GeneratedMbox(250'000'000ULL);
    const fs::path work = bench::BenchDataFolder() / "convert-bench";
    fs::remove_all(work);
    bench::WarmFileCache(mbox);

    const Run eml = ConvertFresh("eml", work, mbox);
    const Run pst = ConvertFresh("pst", work, mbox);
    const std::string size = std::to_string(fs::file_size(mbox) >> 20) + " MiB";
    bench::PrintComparison("convert --to pst (" + size + ")", pst.seconds,
                           "convert --to eml of the same mailbox", eml.seconds, 1.5);

    const unsigned cores = std::thread::hardware_concurrency();
    for (const unsigned use : {1U, 2U, cores}) {
        const std::string cpus = use == 1 ? "0" : "0-" + std::to_string(use - 1);
        const Run run = ConvertFresh("pst", work, mbox, "taskset -c " + cpus + " ");
        std::printf("convert --to pst on %u core(s): %.2f s\n", use, run.seconds);
    }

    bench::WarmFileCache(quarter);
    const Run small = ConvertFresh("pst", work, quarter);
    std::printf(
        "peak memory of convert --to pst: %.0f MiB for a quarter, %.0f MiB for all "
        "(ratio %.2f, goal <= 1.20)\n",
        small.peakMiB, pst.peakMiB, pst.peakMiB / small.peakMiB);
    fs::remove_all(work);
    return eml.status == 0 && pst.status == 0 && small.status == 0 ? 0 : 1;
}
