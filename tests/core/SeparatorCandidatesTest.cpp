/*
 * Checks that FindSeparatorCandidates reports the same line breaks followed by a wanted letter on
 * each search path this machine offers. Find runs one path over a text, and its positions are held
 * against lists written by hand or against Oracle, a plain loop that serves as the reference for
 * random text. Each test takes its paths from AvailablePaths, since a path the processor lacks
 * must not be run. The last test calls the search directly, because it needs a result vector that
 * is not empty at the start.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/SeparatorCandidates.h"

namespace tarnwick {
namespace {

using Path = CandidateSearchPath;

std::vector<Path> AvailablePaths() {
    std::vector<Path> paths;
    for (Path path : {Path::Best, Path::Plain, Path::Sse2, Path::Avx2}) {
        if (CandidateSearchAvailable(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

const char* PathName(Path path) {
    switch (path) {
        case Path::Best:
            return "best";
        case Path::Plain:
            return "plain";
        case Path::Sse2:
            return "sse2";
        case Path::Avx2:
            return "avx2";
    }
    return "?";
}

// The text lies in a heap block of exactly its size, so that a read past it is caught by the
// address sanitizer.
std::vector<std::size_t> Find(const std::string& text, std::size_t begin, std::size_t end,
                              std::size_t available, CandidateRule rule, Path path) {
    const auto block = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), block.get());
    std::vector<std::size_t> found;
    FindSeparatorCandidates(block.get(), begin, end, available, rule, found, path);
    return found;
}

struct NamedCase {
    const char* name;
    std::string text;
    CandidateRule rule;
    std::vector<std::size_t> expected;
};

TEST(SeparatorCandidatesTest, FindsLineBreaksFollowedByTheLetterOnEveryPath) {
    const std::string longLine(150, 'x');
    // Expected positions are those of the break, not of the letter. In "a\rFb\nF\r\nF" with CR
    // counted, 1, 4 and 7 match, while the CR at 6 does not because an LF follows it. The cases
    // with 63 and 15 filler bytes put the break last in a step and its letter first in the next.
    const std::vector<NamedCase> cases = {
        {"empty", "", {'F', true}, {}},
        {"lf then letter", "a\nFrom", {'F', false}, {1}},
        {"cr counts only when asked", "a\rFb\nF", {'F', false}, {4}},
        {"cr and lf when asked", "a\rFb\nF\r\nF", {'F', true}, {1, 4, 7}},
        {"letter must follow at once", "\n From\n\nF", {'F', false}, {7}},
        {"break at the very end has no follower", "abc\n", {'F', false}, {}},
        {"letters are case sensitive", "\nfrom\nFrom", {'F', false}, {5}},
        {"other letter", "\nFrom\nMIME", {'M', false}, {5}},
        {"in the middle of a long run", longLine + "\nF" + longLine, {'F', false}, {150}},
        {"at the last position of a 64-byte step",
         std::string(63, 'x') + "\nF",
         {'F', false},
         {63}},
        {"across a 16-byte step", std::string(15, 'x') + "\nF", {'F', true}, {15}},
        {"every position",
         "\nF\nF\nF\nF\nF\nF\nF\nF\nF\nF\nF\nF\nF\nF\nF\nF\nF",
         {'F', false},
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32}},
    };
    for (Path path : AvailablePaths()) {
        for (const NamedCase& c : cases) {
            EXPECT_EQ(Find(c.text, 0, c.text.size(), c.text.size(), c.rule, path), c.expected)
                << c.name << " on " << PathName(path);
        }
    }
}

// What a candidate is, position by position, with no shortcut.
std::vector<std::size_t> Oracle(const std::string& text, std::size_t begin, std::size_t end,
                                std::size_t available, CandidateRule rule) {
    std::vector<std::size_t> found;
    for (std::size_t i = begin; i < end; ++i) {
        const bool isBreak = text[i] == '\n' || (rule.alsoCr && text[i] == '\r');
        // The follower is bounded by the readable bytes, not by the range, and the bound is tested
        // before the byte is read. For "x\nF" with the range ending at 2, the break at 1 counts
        // when 3 bytes are readable and not when 2 are.
        if (isBreak && i + 1 < available && text[i + 1] == rule.next) {
            found.push_back(i);
        }
    }
    return found;
}

TEST(SeparatorCandidatesTest, DenseRandomTextMatchesAPositionByPositionCheckAtEveryBound) {
    std::mt19937 random(20261219);
    // Two of the seven characters are LF and two are F, so candidates and near misses lie close
    // together.
    const std::string alphabet = "\n\r\nFFMx";
    for (std::size_t size = 0; size <= 200; ++size) {
        std::string text(size, 'x');
        for (char& byte : text) {
            byte = alphabet[random() % alphabet.size()];
        }
        // The range ends anywhere up to the readable bytes, and may stop short of them so that
        // the follower of the last position lies beyond the range.
        const std::size_t begin = size == 0 ? 0 : random() % (size / 4 + 1);
        const std::size_t available = size;
        const std::size_t end = size == 0 ? 0 : begin + random() % (size - begin + 1);
        for (CandidateRule rule : {CandidateRule{'F', true}, CandidateRule{'M', false}}) {
            const auto expected = Oracle(text, begin, end, available, rule);
            for (Path path : AvailablePaths()) {
                ASSERT_EQ(Find(text, begin, end, available, rule, path), expected)
                    << "size " << size << " range " << begin << ".." << end << " on "
                    << PathName(path);
            }
        }
    }
}

TEST(SeparatorCandidatesTest, AppendsAfterWhatIsAlreadyFound) {
    const std::string text(100, 'x');
    std::string withBreaks = text;
    withBreaks[10] = '\n';
    withBreaks[11] = 'F';
    withBreaks[90] = '\n';
    withBreaks[91] = 'F';
    for (Path path : AvailablePaths()) {
        // The 3 is no candidate in this text, so it survives only if the search appends. The
        // second call starts at 50 yet must report 90, not 40: positions count from the start of
        // the data.
        std::vector<std::size_t> found = {3};
        FindSeparatorCandidates(withBreaks.data(), 0, 50, withBreaks.size(), {'F', false}, found,
                                path);
        FindSeparatorCandidates(withBreaks.data(), 50, 100, withBreaks.size(), {'F', false}, found,
                                path);
        EXPECT_EQ(found, (std::vector<std::size_t>{3, 10, 90})) << PathName(path);
    }
}

}  // namespace
}  // namespace tarnwick
