#pragma once

// The library's own trace. Its threshold is fixed when the library is built
// and lies above every level the library uses, so nothing is written; the
// calls stay so that a build with a lower threshold shows the library's path.

namespace cdl {

enum trace_level : int {
    trace_debug = 0,
    trace_info = 16,
    trace_warn = 32,
    trace_error = 48,
    trace_fatal = 64,
};

inline constexpr int trace_threshold = 80;

void tracelog(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace cdl

// The level test is a constant, so a call below the threshold costs nothing.
#define CDL_TRACE(level, ...)                                        \
    do {                                                             \
        if constexpr ((level) >= ::cdl::trace_threshold)             \
            ::cdl::tracelog((level), __FILE__, __LINE__, __VA_ARGS__); \
    } while (0)
