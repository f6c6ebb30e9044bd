// Little-endian stores and loads of the numeric field types, by shifts: the byte order
// of the file never depends on the host's.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

namespace kqv {

// Stores each value low byte first in a span of exactly its size: 0x1234 becomes 0x34, 0x12. The
// signed and float forms pass their unchanged bit pattern through the unsigned ones, so a store
// followed by the matching load gives the same bits back.
inline void put_u16le(std::span<char, 2> out, std::uint16_t value) {
    out[0] = static_cast<char>(value & 0xFFu);
    out[1] = static_cast<char>(value >> 8);
}

inline void put_u32le(std::span<char, 4> out, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

inline void put_i16le(std::span<char, 2> out, std::int16_t value) {
    put_u16le(out, static_cast<std::uint16_t>(value));
}

inline void put_f32le(std::span<char, 4> out, float value) {
    put_u32le(out, std::bit_cast<std::uint32_t>(value));
}

inline std::uint16_t get_u16le(std::span<const char, 2> in) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[0]) |
                                      (static_cast<unsigned char>(in[1]) << 8));
}

inline std::uint32_t get_u32le(std::span<const char, 4> in) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the unsigned char step a byte of 0x80 or more would sign-extend where char is
        // signed and fill the higher bits with ones.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    }
    return value;
}

inline std::int16_t get_i16le(std::span<const char, 2> in) {
    return static_cast<std::int16_t>(get_u16le(in));
}

inline float get_f32le(std::span<const char, 4> in) {
    return std::bit_cast<float>(get_u32le(in));
}

}  // namespace kqv
