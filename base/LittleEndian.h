/*
 * Stores and reads integers lowest byte first, whatever the byte order of the machine, by shifting
 * instead of copying memory.
 */
#pragma once
// Little-endian integers in byte strings: Put appends, Set overwrites in place, Get reads.
// Callers check the bounds; these only move bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

inline void Put8(std::string& out, std::uint8_t v) {
    out.push_back(static_cast<char>(v));
}
// 0x1234 is appended as 0x34, 0x12.
inline void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void Put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Does not grow the string: `at` and `at + 1` must already exist, as when a length is filled in
// after its placeholder was appended.
inline void Set16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
inline void Set32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void Set64(std::string& out, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The cast matters where char is signed: the byte 0xFF would otherwise widen to -1 and spoil the
// higher bits in Get16.
inline std::uint8_t Get8(std::string_view in, std::size_t at) {
    return static_cast<std::uint8_t>(in[at]);
}
inline std::uint16_t Get16(std::string_view in, std::size_t at) {
    return static_cast<std::uint16_t>(Get8(in, at) | (Get8(in, at + 1) << 8));
}
inline std::uint32_t Get32(std::string_view in, std::size_t at) {
    // The upper half is widened before the shift, since a 16-bit value is promoted to int and
    // 0x8000 << 16 does not fit there.
    return static_cast<std::uint32_t>(Get16(in, at)) |
           (static_cast<std::uint32_t>(Get16(in, at + 2)) << 16);
}
inline std::uint64_t Get64(std::string_view in, std::size_t at) {
    // Widened first here too, because shifting a 32-bit value by 32 is undefined.
    return static_cast<std::uint64_t>(Get32(in, at)) |
           (static_cast<std::uint64_t>(Get32(in, at + 4)) << 32);
}

}  // namespace tarnwick
