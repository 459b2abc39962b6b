#pragma once
// A failed property must stop the fuzzer with a readable reason, in the
// replay runs under CTest as well as under libFuzzer.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                              \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, what);    \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)
