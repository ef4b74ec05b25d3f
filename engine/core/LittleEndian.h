// Little-endian values read from bytes: the one reader of stored fields that every
// format uses. A read that does not fit in the bytes gives nothing (ReadLe) or 0
// (Le16, Le32, Le64), never a byte outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

namespace ostrel {

template <typename T>
std::optional<T> ReadLe(std::span<const uint8_t> bytes, size_t at) {
    static_assert(std::is_unsigned_v<T>, "stored fields are read unsigned");
    if (at > bytes.size() || bytes.size() - at < sizeof(T)) return std::nullopt;
    T value = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>(static_cast<uint64_t>(value) << 8 | bytes[at + i]);
    return value;
}

inline uint8_t Le8(std::span<const uint8_t> bytes, size_t at = 0) {
    return ReadLe<uint8_t>(bytes, at).value_or(0);
}
inline uint16_t Le16(std::span<const uint8_t> bytes, size_t at = 0) {
    return ReadLe<uint16_t>(bytes, at).value_or(0);
}
inline uint32_t Le32(std::span<const uint8_t> bytes, size_t at = 0) {
    return ReadLe<uint32_t>(bytes, at).value_or(0);
}
inline uint64_t Le64(std::span<const uint8_t> bytes, size_t at = 0) {
    return ReadLe<uint64_t>(bytes, at).value_or(0);
}

}  // namespace ostrel
