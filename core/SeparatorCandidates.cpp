/*
 * Searches a byte buffer for line breaks directly followed by one given byte and appends their
 * positions to the caller's vector. The public entry picks an instruction set once and turns the
 * rule's CR flag into a template argument, so the loops carry no run-time test for it. The index
 * then passes from the widest loop to the narrower ones: each takes whole steps and returns the
 * first position it did not test, where the next resumes. A byte-by-byte loop finishes the range,
 * so every path gives the same positions in the same order.
 */
#include "core/SeparatorCandidates.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARNWICK_X86 1
#endif

namespace tarnwick {
namespace {

// Appends the candidates of a step whose bit k stands for position at + k.
template <typename Mask>
void AppendMask(Mask mask, std::size_t at, std::vector<std::size_t>& found) {
    // Lowest bit first keeps `found` increasing. With at = 32 and mask 0b10100, this appends 34,
    // clears that bit, then appends 36. The zero test also guards __builtin_ctzll, which is
    // undefined for 0.
    while (mask != 0) {
        found.push_back(at + static_cast<std::size_t>(__builtin_ctzll(mask)));
        mask &= mask - 1;
    }
}

template <bool AlsoCr>
std::size_t FindPlain(const char* data, std::size_t i, std::size_t end, std::size_t available,
                      char next, std::vector<std::size_t>& found) {
    for (; i < end; ++i) {
        const char byte = data[i];
        // The bound is tested before the follower is read, because i + 1 may equal `available`.
        // With next 'F' and AlsoCr, the bytes CR LF F give only position 1, since the CR is
        // followed by LF.
        if ((byte == '\n' || (AlsoCr && byte == '\r')) && i + 1 < available &&
            data[i + 1] == next) {
            found.push_back(i);
        }
    }
    return i;
}

#if defined(TARNWICK_X86)

// 16 positions a step; SSE2 is part of every x86-64 processor.
template <bool AlsoCr>
__attribute__((target("sse2"))) std::size_t FindSse2(const char* data, std::size_t i,
                                                     std::size_t end, std::size_t available,
                                                     char next, std::vector<std::size_t>& found) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i follower = _mm_set1_epi8(next);
    // The step reads 17 bytes: its 16 positions and the follower of the last one.
    for (; i + 16 <= end && i + 17 <= available; i += 16) {
        // Unaligned loads, as data + i may have any address. The second starts one byte later, so
        // lane k of `after` is the follower of lane k of `here`.
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        __m128i isBreak = _mm_cmpeq_epi8(here, lf);
        if constexpr (AlsoCr) {
            isBreak = _mm_or_si128(isBreak, _mm_cmpeq_epi8(here, cr));
        }
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(isBreak, _mm_cmpeq_epi8(after, follower))));
        AppendMask(mask, i, found);
    }
    return i;
}

// Bit k set when position at + k is a candidate, for the 32 positions from `at`.
template <bool AlsoCr>
__attribute__((target("avx2"), always_inline)) inline std::uint32_t Avx2MaskAt(const char* data,
                                                                               std::size_t at,
                                                                               char next) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 1));
    __m256i isBreak = _mm256_cmpeq_epi8(here, _mm256_set1_epi8('\n'));
    if constexpr (AlsoCr) {
        isBreak = _mm256_or_si256(isBreak, _mm256_cmpeq_epi8(here, _mm256_set1_epi8('\r')));
    }
    const __m256i isFollower = _mm256_cmpeq_epi8(after, _mm256_set1_epi8(next));
    // The cast to unsigned matters: a set bit 31 would otherwise be sign-extended into the upper
    // half when the caller joins two masks.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(isBreak, isFollower)));
}

// 64 positions a step in two 32-byte halves, so that one test of the joined mask skips the
// common case of a step without any candidate.
template <bool AlsoCr>
__attribute__((target("avx2"))) std::size_t FindAvx2(const char* data, std::size_t i,
                                                     std::size_t end, std::size_t available,
                                                     char next, std::vector<std::size_t>& found) {
    for (; i + 64 <= end && i + 65 <= available; i += 64) {
        // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        const std::uint64_t mask = Avx2MaskAt<AlsoCr>(data, i, next) |
                                   (std::uint64_t{Avx2MaskAt<AlsoCr>(data, i + 32, next)} << 32);
        AppendMask(mask, i, found);
    }
    return i;
}

#endif

CandidateSearchPath Resolve(CandidateSearchPath path) {
    if (path != CandidateSearchPath::Best) {
        return path;
    }
    if (CandidateSearchAvailable(CandidateSearchPath::Avx2)) {
        return CandidateSearchPath::Avx2;
    }
    if (CandidateSearchAvailable(CandidateSearchPath::Sse2)) {
        return CandidateSearchPath::Sse2;
    }
    return CandidateSearchPath::Plain;
}

template <bool AlsoCr>
void Find(const char* data, std::size_t begin, std::size_t end, std::size_t available, char next,
          std::vector<std::size_t>& found, CandidateSearchPath path) {
    // With begin 0 and end = available = 100, AVX2 tests 0 to 63, SSE2 64 to 95 and the plain loop
    // 96 to 99.
    std::size_t i = begin;
#if defined(TARNWICK_X86)
    // A wide path leaves the last few positions, whose step would read past `end` or past the
    // readable bytes, to the narrower ones.
    if (path == CandidateSearchPath::Avx2) {
        i = FindAvx2<AlsoCr>(data, i, end, available, next, found);
    }
    if (path == CandidateSearchPath::Avx2 || path == CandidateSearchPath::Sse2) {
        i = FindSse2<AlsoCr>(data, i, end, available, next, found);
    }
#endif
    FindPlain<AlsoCr>(data, i, end, available, next, found);
}

}  // namespace

bool CandidateSearchAvailable(CandidateSearchPath path) {
    switch (path) {
        case CandidateSearchPath::Best:
        case CandidateSearchPath::Plain:
            return true;
#if defined(TARNWICK_X86)
        case CandidateSearchPath::Sse2:
            return __builtin_cpu_supports("sse2");
        case CandidateSearchPath::Avx2:
            return __builtin_cpu_supports("avx2");
#else
        case CandidateSearchPath::Sse2:
        case CandidateSearchPath::Avx2:
            return false;
#endif
    }
    // Reached only by a value outside the enumerators.
    return false;
}

void FindSeparatorCandidates(const char* data, std::size_t begin, std::size_t end,
                             std::size_t available, CandidateRule rule,
                             std::vector<std::size_t>& found, CandidateSearchPath path) {
    // Initialised on the first call, thread-safely, so the processor is queried once rather than
    // per search.
    static const CandidateSearchPath best = Resolve(CandidateSearchPath::Best);
    // An explicit path is passed on unchecked; the caller must have confirmed it with
    // CandidateSearchAvailable.
    const CandidateSearchPath chosen = path == CandidateSearchPath::Best ? best : path;
    if (rule.alsoCr) {
        Find<true>(data, begin, end, available, rule.next, found, chosen);
    } else {
        Find<false>(data, begin, end, available, rule.next, found, chosen);
    }
}

}  // namespace tarnwick
