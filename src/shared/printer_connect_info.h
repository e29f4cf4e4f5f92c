/* The connect record: which printer a printer-facing function talks to and
 * how. The program builds one per call (zero-filled, then the fields it
 * knows) and passes it by address as the first argument of every printer
 * function of the media, print and maintenance libraries, which only read it.
 * Native layout; the address is NUL-terminated UTF-8 of at most 255 UTF-16
 * units. */
#ifndef TVL_PRINTER_CONNECT_INFO_H
#define TVL_PRINTER_CONNECT_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PRINTER_ADDRESS_SIZE 768  /* 256 UTF-16 units */

/* Port types: the low 16 bits of portTypeWord. Any other value is handed to
 * the transport unchanged. */
#define PORT_TYPE_IPV4 1
#define PORT_TYPE_IPV6 2
#define PORT_TYPE_USB 3
#define PORT_TYPE_USB_2 5
#define PORT_TYPE_NAME 6          /* the address is a name that the command core resolves */
#define PORT_TYPE_MASK 0xFFFFu

/* Flag bits above the port type. */
#define CONNECT_FLAG_PRECHECK_FAILURE_PASSES 0x10000u  /* a failing pre-check query counts as passed */
#define CONNECT_FLAG_NO_PRECHECK 0x20000u              /* no pre-check at all */
#define CONNECT_FLAG_USB_AS_OTHERS 0x40000u            /* USB ports follow the pre-check rule of the others */

struct PrinterOpenJobs;

/* Settings extension, read when extensionVersion is 1 or more. */
typedef struct PrinterConnectExtension {
    uint16_t extensionValue;            /* merged into bits 6 and up of every command's option word */
    uint16_t retryCount;                /* non-zero: replaces PrinterConnectInfo.retryCount */
    uint32_t retryIntervalMs;           /* non-zero: replaces the 1000 ms pause between attempts */
    /* Version 2 and later, read only by the media job completion wait: */
    uint32_t completionPollCount;       /* 0: 900 */
    uint32_t completionPollIntervalSec; /* 0: 2 */
    /* Version 3 and later: asked, from the calling thread, throughout every
     * exchange, pause and wait of a call; non-zero ends the call soon after
     * with result 27. Null: never. */
    int (*stopRequested)(void* context);
    void* stopContext;
    /* Version 4 and later: told, from the calling thread, of every exchange
     * of a call that failed below the printer's answer (no connection, no
     * answer in time, a broken connection ...), with the transport's code
     * (qunbclmorlet.h), before any retry; not of a stop the caller asked
     * for. Null: nobody. */
    void (*linkFailed)(void* context, int transportCode);
    void* linkContext;
    /* Version 5 and later, read only by the media exports that send a POP
     * header: the printer's POP header, as a file the media library saved,
     * that the sent header was made from. Once the job is open the printer's
     * header is read again, and unless it is still this one the job ends
     * with nothing sent (result 44). Null: no such check. */
    const char* basePopHeaderPath;
    /* Version 6 and later, read and written by the job sequence from the
     * calling thread: a record that the caller keeps across the jobs of one
     * run on one printer (printer_open_jobs.h). A job that closed cleanly
     * leaves the printer's open jobs as they were before its start, so the
     * next start of the run takes them from here instead of asking the
     * printer again. Null: they are asked before every start. */
    struct PrinterOpenJobs* openJobs;
} PrinterConnectExtension;

typedef struct PrinterConnectInfo {
    uint32_t portTypeWord;              /* port type (low 16 bits) and CONNECT_FLAG_* bits */
    char address[PRINTER_ADDRESS_SIZE]; /* IP address, host name or port name */
    int32_t value1;                     /* four values copied into the transport's connect data; */
    int32_t value2;                     /* for PORT_TYPE_NAME the fourth is replaced by the */
    int32_t value3;                     /* resolved address's scope identifier */
    int32_t value4;
    int32_t retryCount;                 /* repeats of a run after a time-out; first half of the retry pair */
    int32_t retryTiming;                /* second half of the retry pair */
    int32_t optionLow;                  /* read without effect */
    int32_t optionHigh;                 /* high half of every command's transport option word */
    uint32_t extensionVersion;          /* 0: no extension */
    const PrinterConnectExtension* extension;
} PrinterConnectInfo;

/* True when the record's caller may ask a call to stop. */
static inline int PrinterConnectStoppable(const PrinterConnectInfo* info)
{
    return info != 0 && info->extensionVersion >= 3 && info->extension != 0 && info->extension->stopRequested != 0;
}

/* The base POP header a media job is to check, or null. */
static inline const char* PrinterConnectBasePopHeader(const PrinterConnectInfo* info)
{
    if (info == 0 || info->extensionVersion < 5 || info->extension == 0) return 0;
    return info->extension->basePopHeaderPath;
}

/* The caller's record of the printer's open jobs for this run, or null. */
static inline struct PrinterOpenJobs* PrinterConnectOpenJobs(const PrinterConnectInfo* info)
{
    if (info == 0 || info->extensionVersion < 6 || info->extension == 0) return 0;
    return info->extension->openJobs;
}

/* True when the record's caller asks the call to stop. */
static inline int PrinterConnectStopRequested(const PrinterConnectInfo* info)
{
    return PrinterConnectStoppable(info) && info->extension->stopRequested(info->extension->stopContext) != 0;
}

#ifdef __cplusplus
}
#endif

#endif
