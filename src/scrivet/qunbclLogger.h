/* Public interface of the application logger (libqunbclLogger.so).
 *
 * Every deliverable writes its trace through alWrite. Texts cross this
 * interface as UTF-8; the log file itself is UTF-16LE. Text arrays are sized
 * for the UTF-16 capacities of the original record (three bytes per unit
 * hold any text of that many units); length limits are counted in UTF-16
 * units. */
#ifndef QUNBCL_LOGGER_H
#define QUNBCL_LOGGER_H

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LOGGERINFO_PATH_SIZE 4096   /* a Linux path (PATH_MAX) */
#define LOGGERINFO_APPID_SIZE 384   /* 128 UTF-16 units */
#define LOGGERINFO_SEP_SIZE 9       /* 2 characters and the NUL */
#define LOGGERINFO_LEVEL_SIZE 192   /* 64 UTF-16 units */

/* Writes the current level set (NUL-terminated UTF-8, at most `capacity`
 * bytes with the NUL) into `out`; non-zero when it has one. */
typedef int (*LOGGER_RUNTIME_LEVEL)(char* out, int capacity);

/* Settings of one log file, filled by the caller and only read during a call. */
typedef struct LOGGERINFO {
    char path[LOGGERINFO_PATH_SIZE];       /* full path of the log file */
    char AppId[LOGGERINFO_APPID_SIZE];     /* written into every record */
    char FieldSep[LOGGERINFO_SEP_SIZE];    /* empty: ";" */
    char RecordSep[LOGGERINFO_SEP_SIZE];   /* empty: CR LF */
    LOGGER_RUNTIME_LEVEL runtimeLevel;     /* may be null */
    char level[LOGGERINFO_LEVEL_SIZE];     /* letters to write; "*" passes all */
    uint64_t maxsize;                      /* rotation limit in bytes; 0: 104857600 */
    int32_t rotation;                      /* 0 none, 2 ".bak", 4 drop the oldest line */
} LOGGERINFO;

/* Called by alExtract for each record kept: the record without its
 * terminator, its 1-based line number and the caller's pointer. Return 0
 * to stop. */
typedef int (*LOGGER_EXTRACT_CALLBACK)(const char* record, int index, void* user);

/* 0 written, 1 filtered out, 2 failure, 3 null info, 4 lock busy > 50 ms.
 * `level` is one character (a Unicode code point such as L'e'). */
int alWrite(const char* sourceFile, int line, LOGGERINFO* info, const char* text1, const char* text2,
            unsigned int code, wchar_t level, const char* message);

/* 0 rotated, 1 nothing to do, 2 failure. */
int alRotate(LOGGERINFO* info);

/* 0 done or stopped by the callback, 2 failure, 3 null info, 4 lock busy. */
int alExtract(LOGGERINFO* info, const char* levels, int64_t from, int64_t to, int* count,
              LOGGER_EXTRACT_CALLBACK callback, void* user);

typedef int (*PFN_alWrite)(const char*, int, LOGGERINFO*, const char*, const char*, unsigned int, wchar_t,
                           const char*);
typedef int (*PFN_alRotate)(LOGGERINFO*);
typedef int (*PFN_alExtract)(LOGGERINFO*, const char*, int64_t, int64_t, int*, LOGGER_EXTRACT_CALLBACK, void*);

#ifdef __cplusplus
}
#endif

#endif
