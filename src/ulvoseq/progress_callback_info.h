/* The caller's record for progress and status reports of a printer
 * function. Owned by the caller and only read; `callback` may be null (then
 * only the pause happens). */
#ifndef TVL_PROGRESS_CALLBACK_INFO_H
#define TVL_PROGRESS_CALLBACK_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* text: the report's text (UTF-8) or null; number: the report's number.
 * Returns 0 to go on; any other value is handed to the transport at once. */
typedef int (*PROGRESS_CALLBACK)(const char* text, int number, void* user);

typedef struct ProgressCallbackInfo {
    PROGRESS_CALLBACK callback;
    void* user;           /* passed back unchanged */
    uint32_t intervalMs;  /* pause after each report */
} ProgressCallbackInfo;

#ifdef __cplusplus
}
#endif

#endif
