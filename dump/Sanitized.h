// Whether this program is built with AddressSanitizer, whose allocator and leak check
// want the normal ways in and out.
#pragma once

namespace ostrel::dump {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace ostrel::dump
