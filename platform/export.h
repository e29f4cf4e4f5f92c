#pragma once

// Marks a function or class that a deliverable exports; everything else in a
// deliverable stays hidden (the libraries are built with hidden visibility).
#define TVL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define TVL_C_EXPORT extern "C" TVL_EXPORT
#else
#define TVL_C_EXPORT TVL_EXPORT
#endif
