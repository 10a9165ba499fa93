#pragma once

// TOKENSTAMP_UNDER_ASAN is defined when this test is built with the address sanitizer, whose own
// stack and address-space needs exceed the limits that the hostile tests step through. g++ says so
// with a macro of its own, clang++ through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TOKENSTAMP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOKENSTAMP_UNDER_ASAN 1
#endif
#endif
