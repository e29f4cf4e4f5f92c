/* Public interface of the print service library (libqunbclPrint.so):
 * a printer's status, capabilities, paper sizes and jobs, firmware sending
 * and raw captures of its status and capability documents.
 *
 * Every function returns a result code (0 success; the table of the device
 * command core, src/morlet/morlet_mng.h). Texts are NUL-terminated UTF-8; a
 * fixed text field of N UTF-16 units is char[3*N] and still holds at most
 * N-1 units. Records and arrays handed out by the library are freed only by
 * its release functions. */
#ifndef QUNBCLPRINT_H
#define QUNBCLPRINT_H

#include <stdint.h>

#include "platform/export.h"
#include "src/shared/printer_connect_info.h"
#include "src/ulvoseq/progress_callback_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records ---- */

/* A value that belongs to one input bin. */
typedef struct BIN_VALUE {
    char* value;  /* the element's text (null when it had none) */
    char* bin;    /* the bin named by the element's attribute */
} BIN_VALUE;

typedef struct STRING_LIST {
    char** items;
    uint32_t count;
} STRING_LIST;

typedef struct STATUS_DETAIL {
    uint32_t id;
    uint32_t severity;
    char* summary;
    uint32_t errorCode;
    uint32_t suffixCode;
    char** colors;
    uint32_t colorCount;
} STATUS_DETAIL;

typedef struct MARKER_INFO {
    char* model;
    char* color;
    char* icon;
    uint32_t capacity;
    int32_t level;
    char* tca;
    uint32_t order;
} MARKER_INFO;

typedef struct INPUTBIN_STATUS {
    char* bin;
    char* detectionPosition;  /* detection, NUL, position, NUL, NUL */
    char* detectedOrientation;
    int32_t lingerPercent;
    int32_t lingerLength;
} INPUTBIN_STATUS;

typedef struct STATUS_INFO {
    char* status;
    STATUS_DETAIL* statusDetails;
    uint32_t statusDetailCount;
    MARKER_INFO* markers;
    uint32_t markerCount;
    BIN_VALUE* currentPaperTypes;
    uint32_t currentPaperTypeCount;
    INPUTBIN_STATUS* inputBinStatuses;
    uint32_t inputBinStatusCount;
    BIN_VALUE* currentCustomPaperTypes;
    uint32_t currentCustomPaperTypeCount;
} STATUS_INFO;

/* Request flags of PPGetStatusInfo: in the parts wanted, out the parts filled. */
#define PP_GET_STATUS_STATUS 0x1u
#define PP_GET_STATUS_STATUSDETAILLIST 0x2u
#define PP_GET_STATUS_MARKERINFO 0x4u
#define PP_GET_STATUS_CURRENTPAPERTYPE 0x8u
#define PP_GET_STATUS_INPUTBINSTATUS 0x10u
#define PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE 0x20u

/* One tagged text of PPGetStatuses and PPGetCapabilities. */
typedef struct IString {
    char* value;
    uint32_t maskLow;
    uint32_t maskHigh;
} IString;

typedef struct CAPABILITY_INFO {
    STRING_LIST inputBins;
    STRING_LIST physicalInputBins;
    BIN_VALUE* inputBinIds;
    uint32_t inputBinIdCount;
    BIN_VALUE* physicalInputBinIds;
    uint32_t physicalInputBinIdCount;
    uint8_t reserved[8];  /* always zero */
    BIN_VALUE* inputBinLogicalNames;
    uint32_t inputBinLogicalNameCount;
    BIN_VALUE* physicalInputBinLogicalNames;
    uint32_t physicalInputBinLogicalNameCount;
    STRING_LIST rollMediaWidths;
    STRING_LIST paperSizes;
} CAPABILITY_INFO;

#define PP_GET_CAPABILITY_BINCAP_INPUTBIN 0x1u
#define PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN 0x2u
#define PP_GET_CAPABILITY_BINCAP_INPUTBIN_LOGICALNAME 0x4u
#define PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME 0x8u
#define PP_GET_CAPABILITY_BINCAP_INPUTBINID 0x10u
#define PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBINID 0x20u
#define PP_GET_CAPABILITY_MEDIACAP_SUPPORTROLLMEDIA 0x10000u
#define PP_GET_CAPABILITY_MEDIACAP_SUPPORTPAPERSIZE 0x20000u
/* Modifier of SUPPORTPAPERSIZE: only sizes available on a manual bin when
 * the printer has a roll bin. */
#define PP_GET_CAPABILITY_PAPERSIZE_MANUALBIN 0x10000000u

#define PP_TEXT_256 768  /* 256 UTF-16 units */

/* One paper size's capabilities, in the printer's units and order. */
typedef struct PAPERSIZE_CAP {
    uint32_t size[2];
    uint32_t borderArea[2];
    uint32_t borderlessArea[2];
    uint32_t duplexArea[2];
    int32_t borderMargins[4];      /* the printer's second, first, fourth and third number */
    int32_t borderlessMargins[4];  /* the same order */
    char availableInputBins[PP_TEXT_256];
} PAPERSIZE_CAP;

/* The paper loaded in one physical input bin. */
typedef struct CURRENT_PAPERSIZE_INFO {
    uint32_t width;
    uint32_t height;
    char paperSize[PP_TEXT_256];
} CURRENT_PAPERSIZE_INFO;

/* A job id slot: at most 31 UTF-16 units. */
#define PP_JOB_ID_SIZE 96

/* The detail of one printer job; texts are the elements of the same name. */
typedef struct JOB_DETAIL {
    char jobID[PP_JOB_ID_SIZE];
    char jobname[768];             /* 256 units */
    char username[387];            /* 129 units */
    char computername[195];        /* 65 units */
    char job_description[195];     /* 65 units */
    uint32_t impression_num;
    uint32_t jobcopies;
    uint32_t job_datasize;
    char inputbin[96];
    char papertype[384];
    char custom_papertype[384];
    char hostselected_paper_type[384];
    char papersize[384];
    uint32_t papersize_custom_width;
    uint32_t papersize_custom_height;
    char paper_orient[96];
    char printquality[96];
    char print_purpose[96];
    char jobprogress[96];          /* "ulvo:jobprogress", or the completion status of a completed job */
    char state[96];                /* of "ulvo:jobprogress_detail" */
    char reason[192];              /* of "ulvo:jobprogress_detail" */
    char sheet_status[96];
    uint32_t complete_impression;
    char print_start_datetime[96];
    uint32_t estimate_time_page;
    char inputbin_logical_name[96];
} JOB_DETAIL;

#define PP_JOB_DETAIL_QUEUED 0x1u
#define PP_JOB_DETAIL_COMPLETED 0x2u

/* ---- functions ---- */

TVL_C_EXPORT uint32_t PPGetStatusInfo(const PrinterConnectInfo* connect, STATUS_INFO** out, uint32_t* requestFlags);
TVL_C_EXPORT uint32_t PPReleaseStatusInfo(STATUS_INFO* record);
/* mask: two words, low first; in the elements wanted, out those returned. */
TVL_C_EXPORT uint32_t PPGetStatuses(const PrinterConnectInfo* connect, uint32_t mask[2], IString** out,
                                    uint32_t* count);
TVL_C_EXPORT uint32_t PPReleaseIString(IString* array, uint32_t count);

TVL_C_EXPORT uint32_t PPGetCapabilityInfo(const PrinterConnectInfo* connect, CAPABILITY_INFO** out,
                                          uint32_t* requestFlags);
TVL_C_EXPORT uint32_t PPReleaseCapabilityInfo(CAPABILITY_INFO* record);
TVL_C_EXPORT uint32_t PPGetCapabilities(const PrinterConnectInfo* connect, uint32_t mask[2], IString** out,
                                        uint32_t* count);

TVL_C_EXPORT uint32_t PPGetPapersizeCap(const PrinterConnectInfo* connect, const char* paperSizeName,
                                        PAPERSIZE_CAP* out);
/* from and to: index 0 the width, index 1 the height. */
TVL_C_EXPORT uint32_t PPGetCustomPapersizeRange(const PrinterConnectInfo* connect, const char* inputBinName,
                                                uint32_t from[2], uint32_t to[2]);
TVL_C_EXPORT uint32_t PPGetCurrentPapersizeInfo(const PrinterConnectInfo* connect, const char* physicalInputBinName,
                                                CURRENT_PAPERSIZE_INFO* out);

/* count: in the number of ids, out the number of records filled, in the
 * order of the ids; details holds at least the in-count records. */
TVL_C_EXPORT uint32_t PPGetJobDetail(const PrinterConnectInfo* connect, uint32_t* count,
                                     const char jobIds[][PP_JOB_ID_SIZE], JOB_DETAIL* details, uint32_t flags);
/* count: in the number of slots, out the number of queued ids (also when
 * they do not fit, with result 9). */
TVL_C_EXPORT uint32_t PPGetQueuedJobId(const PrinterConnectInfo* connect, char jobIds[][PP_JOB_ID_SIZE],
                                       uint32_t* count);

/* callbackInfo and jobName may be null; maxMemory 0 selects 10 MiB. */
TVL_C_EXPORT uint32_t PPUpdateFirmware(const PrinterConnectInfo* connect, const char* filePath,
                                       const ProgressCallbackInfo* callbackInfo, const char* jobName,
                                       uint32_t maxMemory);

/* Write the printer's status or capability document as XML to a new file. */
TVL_C_EXPORT uint32_t PPGetStatusRaw(const PrinterConnectInfo* connect, const char* path);
TVL_C_EXPORT uint32_t PPGetCapabilityRaw(const PrinterConnectInfo* connect, const char* path);

#ifdef __cplusplus
}

namespace platform {
class Clock;
}
/* Tests: the clock of this library's command core (null: the system's). */
extern "C" TVL_EXPORT void PPSetClockForTesting(platform::Clock* clock);
#endif

#endif
