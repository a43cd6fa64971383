#pragma once
// The fast part of the mailbox scan: finding the few places where a separator line may begin, so
// that the full separator is compared only there.

#include <cstddef>
#include <vector>

namespace tarnwick {

// A candidate is a line break followed by the separator's first letter: byte i is LF (or CR too,
// when `alsoCr`) and byte i + 1 is `next`.
struct CandidateRule {
    char next = '\0';
    bool alsoCr = false;
};

// The instructions the search runs on. Best takes the widest this processor has; the others let
// the tests run every path on the same input and compare them.
enum class CandidateSearchPath { Best, Plain, Sse2, Avx2 };

bool CandidateSearchAvailable(CandidateSearchPath path);

// Appends to `found`, in increasing order, every i in [begin, end) that is a candidate of `rule`.
// At most the first `available` bytes of `data` are read (available >= end); a break at the last
// readable byte has no follower and is no candidate. `path` must be available.
void FindSeparatorCandidates(const char* data, std::size_t begin, std::size_t end,
                             std::size_t available, CandidateRule rule,
                             std::vector<std::size_t>& found,
                             CandidateSearchPath path = CandidateSearchPath::Best);

}  // namespace tarnwick
