#pragma once
// The second benchmark input: an MBOX made of real mail nobody here wrote, taken from the shared
// corpus beside the checkout. The corpus itself never enters the repository; the mailbox is
// built from it at run time in the bench data folder and reused while the corpus is unchanged.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tarnwick::bench {

// The corpus of real mail: $TARNWICK_CORPUS, else ../shared/corpus beside the source tree.
std::filesystem::path CorpusFolder();

struct RealMailbox {
    std::filesystem::path file;
    std::uint64_t bytes = 0;
    // "From " separator lines written, counted as they were written: the number of messages a
    // scan must find.
    std::uint64_t messages = 0;
    // One pass over the corpus: its files and the messages they gave.
    std::uint64_t corpusFiles = 0;
    std::uint64_t corpusMessages = 0;
};

// An MBOX of about `targetBytes` made of every message of the corpus's mbox/*.mbox and
// mbox/*.mboxrd files (each split on its "From " lines) and every eml/**/*.eml file (each given
// a "From " line of its own, its body lines that start with ">*From " quoted one level deeper as
// mboxrd writers do), files in sorted order, the whole sequence repeated until the size is
// reached. The malformed/ inputs are left out. Deterministic; built once and reused while the
// corpus and the size match. Without a corpus it prints a line saying the real-mail figures
// are skipped and returns nothing.
std::optional<RealMailbox> RealMailMbox(std::uint64_t targetBytes = 1'000'000'000ULL);

// Prints one line naming the real-mail mailbox: its size, messages and what they came from.
void PrintRealMailbox(const RealMailbox& mailbox);

// Runs `tarnwick scan` on the mailbox and prints its message count beside the count written;
// true when the two agree.
bool ScanCountMatches(const RealMailbox& mailbox);

// The real-mail figures of a benchmark: names the mailbox of about `targetBytes`, then returns
// what `measure` returns for it; 0 when there is no corpus (RealMailMbox says so).
int MeasureOnRealMail(const std::function<int(const std::filesystem::path&)>& measure,
                      std::uint64_t targetBytes = 1'000'000'000ULL);

}  // namespace tarnwick::bench
