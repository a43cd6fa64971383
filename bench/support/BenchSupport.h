#pragma once
// What every benchmark shares: the generated test mailboxes, a wall clock, a way to run a
// reference command, and peak-memory readings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick::bench {

// Folder for generated inputs: $TARNWICK_BENCH_DATA, else build/bench-data under the build.
std::filesystem::path BenchDataFolder();

// A generated MBOX of about `targetBytes` (default 1 GB: about 120,000 messages of mixed
// shape: plain, multipart/alternative, attachments in base64, encoded-word headers, CR LF and
// LF line ends). Made once and reused while its size matches; deterministic.
std::filesystem::path GeneratedMbox(std::uint64_t targetBytes = 1'000'000'000ULL);
// The same messages as an IMM mailbox (MIME-Version lines as separators, CR LF line ends) with
// its Attachments folder.
std::filesystem::path GeneratedImm(std::uint64_t targetBytes = 1'000'000'000ULL);
// The same messages as an IMM mailbox with bare LF line ends and the MIME-Version line where
// mail programs put it, after From, To and Subject: every separator makes the scan look back
// for the header block, and no CR LF break stops that look.
std::filesystem::path GeneratedLfOnlyImm(std::uint64_t targetBytes);

// Wall-clock seconds that `work` takes.
double TimeSeconds(const std::function<void()>& work);
// Wall-clock seconds of a shell command (its output discarded); the file is read once first
// so that both sides of a comparison see it cached.
double TimeCommand(const std::string& command);
void WarmFileCache(const std::filesystem::path& file);

// Peak resident memory of this process so far, in MiB.
double PeakResidentMiB();

// The median of `runs` timings of `work` (each run's `before` first, untimed: clearing an
// output folder, warming the cache); the machine is shared, so one run says little.
double MedianSeconds(int runs, const std::function<void()>& work,
                     const std::function<void()>& before = {});
double Median(std::vector<double> values);

// The cores this process may run on (its affinity, as taskset sets it) and the machine's.
unsigned UsableCores();
// Prints "cores: N usable of M" as the first line of every benchmark.
void PrintCores();

// Runs `argv` as a child process (output to /dev/null unless `keepOutput`) and returns its own
// peak resident memory in MiB, from wait4; -1 when it could not be run or failed.
double ChildPeakMiB(const std::vector<std::string>& argv, bool keepOutput = false);

// Prints "name: x.xx s   reference: y.yy s   ratio: z.zz (goal <= g)".
void PrintComparison(const std::string& name, double seconds, const std::string& reference,
                     double referenceSeconds, double goalRatio);

}  // namespace tarnwick::bench
