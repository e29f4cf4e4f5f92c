/* Public interface of the device library (libqunbclDevice.so): what a
 * printer says about itself outside the media, print and maintenance
 * services: its IEEE 1284 device ID, its MAC addresses, the ULVO services it
 * offers, and any one device-service exchange written to a file.
 *
 * Every function takes the program's connect record first and returns 0 on
 * success (codes below). Texts are NUL-terminated UTF-8; a buffer of N
 * UTF-16 units is char[3*N]. Lists are freed only by the matching release
 * function. */
#ifndef QUNBCLDEVICE_H
#define QUNBCLDEVICE_H

#include <stdint.h>

#include "platform/export.h"
#include "src/shared/printer_connect_info.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PD_DEVICE_OK 0
#define PD_DEVICE_E_FAILED 1        /* the printer did not answer or the answer is unusable */
#define PD_DEVICE_E_PARAMETER 6     /* a null or unusable argument */
#define PD_DEVICE_E_NOMEMORY 7
#define PD_DEVICE_E_TOO_SMALL 9     /* the caller's buffer cannot hold the answer */
#define PD_DEVICE_E_UNSUPPORTED 13  /* the port type has no way to ask */
#define PD_DEVICE_E_WRITE 3001      /* the output file cannot be written */

/* One network interface of the printer. */
typedef struct PD_MAC_ADDRESS {
    char* interfaceName;  /* e.g. "wired" */
    char* address;        /* "00:11:22:33:44:55" */
} PD_MAC_ADDRESS;

typedef struct PD_SUPPORT_SERVICE {
    char** names;  /* "media", "print", "maintenance", ... */
    int32_t count;
} PD_SUPPORT_SERVICE;

/* The device ID: over SNMP (the printer MIB's IEEE 1284 device ID) for
 * network ports and names, from the USB printer device for USB ports.
 * `size` is the buffer's capacity in UTF-16 units; `flags` is reserved (0). */
TVL_C_EXPORT int PDGetDeviceId(const PrinterConnectInfo* connect, char* buffer, uint32_t size, uint32_t flags);

/* The printer's MAC addresses, from its device-service capability. */
TVL_C_EXPORT int PDGetMacAddress(const PrinterConnectInfo* connect, PD_MAC_ADDRESS** list, int32_t* count);
TVL_C_EXPORT void PDReleaseMacAddress(PD_MAC_ADDRESS* list, int32_t count);

/* The ULVO services the printer offers, from its device-service capability. */
TVL_C_EXPORT int PDQuerySupportService(const PrinterConnectInfo* connect, PD_SUPPORT_SERVICE* out);
TVL_C_EXPORT void PDReleaseSupportService(PD_SUPPORT_SERVICE* services);

/* One request of `service` and `operation` without parameters; the answer is
 * written to `outPath` as <cmd> with the answer's parameters inside
 * <ulvo:contents><ulvo:param_set>. `reserved` and `reservedSize` are 0. */
TVL_C_EXPORT int PDSimpleCommunication(const PrinterConnectInfo* connect, const char* service, const char* operation,
                                       const void* reserved, uint32_t reservedSize, const char* outPath);

#ifdef __cplusplus
}
#endif

#endif
