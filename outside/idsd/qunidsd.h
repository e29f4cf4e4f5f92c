/* Public interface of the SNMP printer-search library (libqunidsd.so).
 *
 * A search sends one SNMPv2c GET for a printer's model (hrDeviceDescr.1),
 * serial number (prtGeneralSerialNumber.1) and IEEE 1284 device ID
 * (ppmPrinterIEEE1284DeviceId.1) to one address, or to the targets of the
 * whole network that the settings name, and calls the notify callback for
 * every device that answers, on the searching thread, while the search runs.
 *
 * Settings: machine values under "Software\Oxlen\Tavolin\Discovery":
 *   "Port"        dword  UDP port of the printers' agents (161)
 *   "IPv4Targets" sz     comma-separated targets of the whole-network IPv4
 *                        search ("255.255.255.255")
 *   "IPv6Targets" sz     the same for IPv6 ("ff02::1"; a link-local
 *                        multicast address without a zone goes out on every
 *                        multicast interface)
 *                        Either list set but empty: no whole-network search
 *                        of that family.
 *   "Community"   sz     the community name of QUNNSCH_SetCommunityNameByFile
 * Without a community name set, a search uses "public".
 *
 * Texts are NUL-terminated UTF-8. An instance serves one search at a time;
 * QUNNSCH_CancelSearch may be called from another thread while it runs. */
#ifndef QUNIDSD_H
#define QUNIDSD_H

#include <stdint.h>

#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Options of QUNNSCH_OptSetting. */
#define QUNNSCH_OPT_TIMEOUT 4 /* time a search waits for answers, in ms (above 0; 10000 until set) */

/* Results of QUNNSCH_OptSetting and the community-name functions. */
#define QUNNSCH_OK 0
#define QUNNSCH_E_INSTANCE (-1)      /* null instance */
#define QUNNSCH_E_ARGUMENT (-2)      /* null or empty name, unknown option, bad value */
#define QUNNSCH_E_NAME_LENGTH (-3)   /* name longer than QUNNSCH_MAX_COMMUNITY bytes or not UTF-8 */
#define QUNNSCH_E_NO_SETTING (-101)  /* the settings hold no community name */
#define QUNNSCH_E_BAD_SETTING (-102) /* the settings' community name is too long or not UTF-8 */

#define QUNNSCH_MAX_COMMUNITY 1020

#define QUNNSCH_ADDRESS_SIZE 59
#define QUNNSCH_SERIAL_SIZE 65
#define QUNNSCH_MODEL_SIZE 264
#define QUNNSCH_DEVICE_ID_SIZE 1024

/* One device that answered (fields at offsets 0, 4, 63, 128 and 392).
 * Values longer than their field are cut at a character boundary. */
typedef struct QUNNSCH_PRINTER_INFO {
    int32_t number;                         /* 1 for the first answer of a search, 2 for the next, ... */
    char address[QUNNSCH_ADDRESS_SIZE];     /* numeric address that answered; "%zone" after a scoped IPv6 one */
    char serialNumber[QUNNSCH_SERIAL_SIZE];
    char modelName[QUNNSCH_MODEL_SIZE];
    char deviceId[QUNNSCH_DEVICE_ID_SIZE];
} QUNNSCH_PRINTER_INFO;

/* Called once per answering device; the record is valid during the call.
 * The return value is not used. */
typedef int (*QUNNSCH_NOTIFY)(void* context, const QUNNSCH_PRINTER_INFO* printer);

TVL_C_EXPORT void* QUNNSCH_CreateInstance(void);
TVL_C_EXPORT int QUNNSCH_OptSetting(void* instance, int option, int value);
TVL_C_EXPORT int QUNNSCH_SetCommunityName(void* instance, const char* communityName);
TVL_C_EXPORT int QUNNSCH_SetCommunityNameByFile(void* instance);
/* Searches IPv4: the address (numeric or a host name), or with null the
 * settings' whole-network targets, for which it waits the whole time-out.
 * Returns how many devices were reported, or -1 for a null instance or
 * callback. */
TVL_C_EXPORT int QUNNSCH_Search(void* instance, const char* address, QUNNSCH_NOTIFY notify, void* context);
TVL_C_EXPORT int QUNNSCH_SearchByIpv6(void* instance, const char* address, QUNNSCH_NOTIFY notify, void* context);
/* Makes a running search (or the next one of the instance) return soon. */
TVL_C_EXPORT int QUNNSCH_CancelSearch(void* instance);
TVL_C_EXPORT void QUNNSCH_DestroyInstance(void* instance);

#ifdef __cplusplus
}
#endif

#endif
