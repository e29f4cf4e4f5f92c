/* Public interface of the maintenance service library
 * (libqunbclMaintenance.so): test prints, following and cancelling the
 * printer-side job, the printer's test patterns and how it answers the end
 * of a test-print job.
 *
 * Results: 0 success, 1 failure, 6 null argument, 7 out of memory; any other
 * value is the command core's (src/morlet/morlet_mng.h), e.g. 2 when the
 * printer is busy. Texts are NUL-terminated UTF-8; a fixed text field of N
 * UTF-16 units is char[3*N]. */
#ifndef QUNBCLMAINTENANCE_H
#define QUNBCLMAINTENANCE_H

#include <stdint.h>

#include "platform/export.h"
#include "src/shared/printer_connect_info.h"
#include "src/ulvoseq/progress_callback_info.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PM_TEXT_256 768 /* 256 UTF-16 units */

/* What to print. */
typedef struct TESTPRINT_PARAM_EX {
    int32_t type;                         /* test-print type number */
    char papertype[PM_TEXT_256];          /* empty: not sent */
    char custom_papertype[PM_TEXT_256];   /* sent only together with a papertype */
    char inputbin[PM_TEXT_256];           /* empty: not sent */
    int32_t temp_buffer;                  /* 0 "OFF", 1 "ON", other: not sent */
    const char* papersize;                /* null or empty: not sent */
} TESTPRINT_PARAM_EX;

typedef struct TESTPRINT_PARAM {
    uint32_t reserved;                    /* 0; not read */
    TESTPRINT_PARAM_EX* detail;           /* must not be null */
} TESTPRINT_PARAM;

/* One test pattern the printer can print. */
typedef struct TESTPRINT_CAP {
    int32_t type;                         /* type number; 0 when unknown */
    char* papertype;
    char* custom_papertype;
    char* inputbin;
    char* papersize;
    uint32_t papernum;
    uint32_t id;
} TESTPRINT_CAP;

typedef struct MAINT_RESERVED_ENTRY {
    int32_t value;
    char* text;
} MAINT_RESERVED_ENTRY;

typedef struct MAINT_CAP {
    MAINT_RESERVED_ENTRY* reservedList1;  /* always null */
    int32_t reservedCount1;
    MAINT_RESERVED_ENTRY* reservedList2;  /* always null */
    int32_t reservedCount2;
    TESTPRINT_CAP* testPrints;
    int32_t testPrintCount;
} MAINT_CAP;

/* Flag of pmGetCapabilityInfo: the test patterns. */
#define PM_CAP_TESTPRINT 0x4u

/* The printer's answer handed back through `response`. */
#define PM_RESPONSE_OK 0
#define PM_RESPONSE_ERROR 1
#define PM_RESPONSE_DEVICE_USE_OTHER_JOB 10
#define PM_RESPONSE_PARAMETER_ERROR 11
#define PM_RESPONSE_ILLEGAL_JOB_ID 16
#define PM_RESPONSE_INITIALIZING 19
#define PM_RESPONSE_SUSPENDED 20
#define PM_RESPONSE_NONE 100 /* no answer evaluated */

/* Job status of pmGetJobExecStatus. */
#define PM_JOB_SUCCESS 0
#define PM_JOB_ERROR 1
#define PM_JOB_CANCELLED 2
#define PM_JOB_WARNING 3
#define PM_JOB_PROCESSING 10
#define PM_JOB_CANCELING 11
#define PM_JOB_STOPPED 12
#define PM_JOB_BUSYING 13
#define PM_JOB_UNKNOWN 14
#define PM_JOB_ILLEGAL 99

/* Starts a test print. *jobId receives the job's id (free it with
 * pmReleaseJobID), also when the print fails; progress may be null. */
TVL_C_EXPORT int pmTestPrint(PrinterConnectInfo* conn, const TESTPRINT_PARAM* param, char** jobId, int* response,
                             const ProgressCallbackInfo* progress);
/* The same without a paper size (whatever param->papersize holds). */
TVL_C_EXPORT int pmExecJobTestPrint(PrinterConnectInfo* conn, const TESTPRINT_PARAM_EX* param, char** jobId,
                                    int* response);
TVL_C_EXPORT int pmExecJobTestPrintS(PrinterConnectInfo* conn, const TESTPRINT_PARAM_EX* param, char** jobId,
                                     int* response, const ProgressCallbackInfo* progress);
TVL_C_EXPORT void pmReleaseJobID(char* jobId);
TVL_C_EXPORT int pmCancelJob(PrinterConnectInfo* conn, const char* jobId, int* response);
TVL_C_EXPORT int pmGetJobExecStatus(PrinterConnectInfo* conn, const char* jobId, int* status, int* response);
TVL_C_EXPORT int pmGetCapabilityInfo(PrinterConnectInfo* conn, MAINT_CAP** cap, uint32_t* flags);
TVL_C_EXPORT void pmReleaseCapabilityInfo(MAINT_CAP* cap);
/* *syncType 1: the printer answers EndJob only after the job completed. */
TVL_C_EXPORT int pmGetTestPrintSyncType(PrinterConnectInfo* conn, int* syncType);

#ifdef __cplusplus
}

namespace platform {
class Clock;
}
/* Tests: the clock of this library's command core (null: the system's). */
extern "C" TVL_EXPORT void pmSetClockForTesting(platform::Clock* clock);
#endif

#endif
