#pragma once
// The checksums and the encoding of [MS-PST]: the CRC of section 5.3 (reflected CRC-32,
// polynomial 0xEDB88320, seed 0, no final XOR), the page/block signature of section 5.5 and
// the permutative encoding (NDB_CRYPT_PERMUTE) of section 5.1.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick::store::pst {

std::uint32_t Crc(const void* data, std::size_t size, std::uint32_t seed = 0);
inline std::uint32_t Crc(std::string_view bytes) {
    return Crc(bytes.data(), bytes.size());
}

inline std::uint16_t ComputeSig(std::uint64_t ib, std::uint64_t bid) {
    const std::uint64_t x = ib ^ bid;
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(x >> 16) ^
                                      static_cast<std::uint16_t>(x));
}

// The instructions the permutation runs on: Best takes the fastest this processor has; the
// others let the tests compare the paths on the same bytes.
enum class PermutePath { Best, Plain, Vbmi };
bool PermuteAvailable(PermutePath path);

// In place; `encode` true writes the stored form, false restores the plain bytes. `path` must be
// available.
void PermuteBytes(unsigned char* data, std::size_t size, bool encode,
                  PermutePath path = PermutePath::Best);
// NDB_CRYPT_CYCLIC (section 5.2), keyed by the low 32 bits of the block id; its own inverse.
void CyclicBytes(unsigned char* data, std::size_t size, std::uint32_t key);

}  // namespace tarnwick::store::pst
