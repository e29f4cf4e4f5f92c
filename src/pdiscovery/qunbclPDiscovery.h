/* Public interface of the discovery library (libqunbclPDiscovery.so):
 * printer searches over SNMP (IPv4 and IPv6) and USB, the parsed IEEE 1284
 * device ID of a found printer, name resolution and the address of a
 * printer's administration page.
 *
 * Texts are NUL-terminated UTF-8; a fixed text field of N UTF-16 units is
 * char[3*N] and holds at most N-1 units. Records handed to a callback are
 * valid only during the callback; the address array of PDResolveName is
 * freed by PDReleaseAddr. */
#ifndef QUNBCLPDISCOVERY_H
#define QUNBCLPDISCOVERY_H

#include <stdint.h>

#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PD_TEXT_256 768 /* 256 UTF-16 units */
#define PD_TEXT_65 195  /* 65 UTF-16 units */
#define PD_TEXT_46 138  /* 46 UTF-16 units */

/* searchType of DiscoverSearchParam; any value not listed searches USB. */
#define PD_SEARCH_NETWORK 0 /* IPv4 (broadcast) and IPv6 (multicast) at once */
#define PD_SEARCH_IPV4 1
#define PD_SEARCH_IPV6 2
#define PD_SEARCH_USB 3
#define PD_SEARCH_SERVICE 6 /* refused */

/* flags of DiscoverSearchParam. */
#define PD_FLAG_SET_COMMUNITY 0x1u       /* set the SNMP community name before a network search */
#define PD_FLAG_COMMUNITY_FROM_FILE 0x2u /* with 0x1: the search library's own setting, not communityName */

/* Results of PDSearchPrinter. */
#define PD_FOUND 0
#define PD_CANCELLED 1
#define PD_NOT_FOUND 2
#define PD_FAILED 3
/* 257-261: the search library refused the community name (its codes -1,
 * -2, -3, -101, -102); 262: it lacks the function. */
#define PD_COMMUNITY_REFUSED_FIRST 257
#define PD_COMMUNITY_FUNCTION_MISSING 262

/* Port types of DiscoveredPrinterInfo. */
#define PD_PORT_IPV4 1
#define PD_PORT_IPV6 2
#define PD_PORT_USB 3
#define PD_PORT_USB_V4_DRIVER (-1) /* USB printer whose local queue uses a version-4 driver */

/* Bits of PDParseDeviceId. */
#define PD_DEVICE_ID_ULVO 0x1
#define PD_DEVICE_ID_DRNQ 0x10000
#define PD_DEVICE_ID_DRNQU 0x20000

typedef struct DiscoverSearchParam {
    uint16_t searchType;
    uint16_t flags;
    char ipaddr[PD_TEXT_256];  /* target of types 1 and 2; empty: none */
    int32_t isEachNotify;      /* logged only */
    uint16_t cancelInterval;   /* seconds between two cancel polls; 0: no polling */
    int32_t searchTimeout;     /* ms the network search waits for answers; 0: 10000 */
    int32_t ttl;               /* logged only */
    const char* communityName; /* for PD_FLAG_SET_COMMUNITY; null or empty: none */
} DiscoverSearchParam;

typedef struct DeviceIdKeyValue {
    char* key;
    char* value;
} DeviceIdKeyValue;

/* A device ID as its fields, in the order of their keys. */
typedef struct DeviceIdKeyList {
    DeviceIdKeyValue* entries;
    int32_t count;
} DeviceIdKeyList;

typedef struct DiscoveredPrinterInfo {
    char deviceName[PD_TEXT_256];  /* model */
    char serialNumber[PD_TEXT_65];
    char port[PD_TEXT_46];         /* network: the address; USB: the port name ("USB001") */
    char portName2[PD_TEXT_256];   /* empty */
    uint8_t reserved[4];           /* zero */
    int32_t reserved2;             /* -1 */
    int32_t isPortType1;           /* network: portType == 1; USB: -1 */
    int32_t portType;              /* PD_PORT_... */
    uint32_t extraValue;           /* 0 */
    int32_t searchValue;           /* network: the search library's answer number; USB: 0 */
    DeviceIdKeyList* deviceIdKeys; /* the printer's device ID */
} DiscoveredPrinterInfo;

/* Called on a search thread: once per printer (count 1) by the network
 * search, never by two threads at once; once with all printers by the USB
 * search. Never called once PDSearchPrinter has returned. */
typedef void (*FoundCallback)(const DiscoveredPrinterInfo* printers, int count, void* userData);
/* Called on the cancel thread every cancelInterval seconds; kind is 1. Store
 * 1 into *cancelFlag to cancel the search. */
typedef void (*CancelCallback)(int kind, int* cancelFlag, void* userData);

typedef struct ResolvedAddressRecord {
    uint8_t family;            /* 1 IPv4, 2 IPv6; 0 ends the array */
    char address[PD_TEXT_46];  /* numeric, without scope */
    uint16_t port;             /* as in the socket address (0) */
    uint32_t scopeId;          /* IPv6 scope identifier; 0 for IPv4 */
} ResolvedAddressRecord;

/* 0 found, 1 cancelled, 2 none found, 3 failure (bad argument, type 6, no
 * thread, no answer of all threads within 180 s), 257-262 community refused. */
TVL_C_EXPORT int PDSearchPrinter(const DiscoverSearchParam* param, FoundCallback foundCallback,
                                 CancelCallback cancelCallback, void* userData);
TVL_C_EXPORT int PDParseDeviceId(const DeviceIdKeyList* list);
/* Flags: 0x1 IPv4, 0x2 IPv6, 0x4 one address only, 0x10 no filtering by the
 * machine's configured families, 0x20 every family. 0 success, 2 the name
 * has no address, 3 any other failure. */
TVL_C_EXPORT int PDResolveName(const char* name, uint32_t flags, ResolvedAddressRecord** addresses, int* count);
TVL_C_EXPORT void PDReleaseAddr(void* addresses);
/* "http://<address>/", with an IPv6 literal in brackets. urlSize is the size
 * of url in bytes. 0 success, 3 bad argument or an address that is no IPv4
 * or IPv6 literal or plain host name without dots, 4 url too small. */
TVL_C_EXPORT int PDGetAdminUrl(const char* address, void* reserved, char* url, uint32_t urlSize);

#ifdef __cplusplus
}
#endif

#endif
