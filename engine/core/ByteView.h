// A window on bytes with one bounds-checked reader: little-endian values that are
// nothing when they do not lie wholly inside the window, and narrower windows cut
// at its end. Readers of stored records read their fields through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/LittleEndian.h"

namespace ostrel {

class ByteView {
  public:
    constexpr ByteView() = default;
    constexpr ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // The value of type T stored little-endian at `offset`; nothing when any of its
    // bytes lies outside the window.
    template <typename T>
    std::optional<T> Read(int64_t offset) const {
        if (offset < 0) return std::nullopt;
        return ReadLe<T>(bytes_, static_cast<size_t>(offset));
    }
    // The same with 0 for a value outside the window.
    template <typename T>
    T ReadOrZero(int64_t offset) const {
        return Read<T>(offset).value_or(T{0});
    }

    // The part of [offset, offset + size) inside the window; empty when `offset` is
    // outside it or `size` is not positive.
    ByteView Sub(int64_t offset, int64_t size) const {
        if (offset < 0 || offset >= Size() || size <= 0) return {};
        const int64_t n = size < Size() - offset ? size : Size() - offset;
        return ByteView(bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(n)));
    }
    // Whether [offset, offset + size) lies wholly inside the window.
    bool Contains(int64_t offset, int64_t size) const {
        return offset >= 0 && size >= 0 && offset <= Size() && size <= Size() - offset;
    }

    int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
    bool Empty() const { return bytes_.empty(); }
    std::span<const uint8_t> Bytes() const { return bytes_; }

  private:
    std::span<const uint8_t> bytes_;
};

}  // namespace ostrel
