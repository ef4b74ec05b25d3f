// Reads the fields of a menu or dialog template one after another: `ok` turns
// false at the first field that does not lie in the data, and every later read
// gives nothing. The 16-bit and 32-bit template readers add their own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/ByteView.h"

namespace ostrel {

// Menu popups nest one level per item at least; past this depth a template is taken
// as damaged rather than walked on.
inline constexpr size_t kMaxMenuDepth = 64;

class TemplateCursor {
  public:
    explicit TemplateCursor(std::span<const uint8_t> data) : view_(data) {}

    template <typename T>
    T Next() {
        const auto value = ok ? view_.Read<T>(static_cast<int64_t>(pos)) : std::nullopt;
        if (!value) {
            ok = false;
            return T{0};
        }
        pos += sizeof(T);
        return *value;
    }
    size_t Size() const { return static_cast<size_t>(view_.Size()); }

    size_t pos = 0;
    bool ok = true;

  protected:
    ByteView view_;
};

}  // namespace ostrel
