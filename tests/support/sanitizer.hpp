// Whether the tests run under AddressSanitizer, which reserves terabytes of address space: no
// memory limit of `ulimit -v` fits it.
#pragma once

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

}  // namespace testing_support
