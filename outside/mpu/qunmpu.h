/* Public interfaces of the raw port libraries: libqunmpu.so writes raw
 * print data to a USB printer device, libqunmpu2.so sends it to a network
 * printer over HTTP. libqunmpu3.so has no functions the program calls.
 *
 * Texts are NUL-terminated UTF-8. */
#ifndef QUNMPU_H
#define QUNMPU_H

#include <stdint.h>

#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- USB (libqunmpu.so) ----
 * Functions answer non-zero for success and 0 for failure; after a failure
 * the port error below is in errno, as the system's last error. */
#define PU_ERROR_PORT_IN_USE 0x20070001  /* another process holds the device */
#define PU_ERROR_BUSY 0x2007000B         /* the device took nothing within the time-out: write again */
#define PU_ERROR_NO_DEVICE 0x20070017    /* no such device, or it is no character device */
#define PU_ERROR_FAILED 0x20070002       /* any other failure */
#define PU_ERROR_STOPPED 0x20070003      /* the caller asked the write to stop */

typedef void* PU_HANDLE;

/* Asked by either library throughout every wait of a write; non-zero stops
 * it. */
typedef int (*PU_STOP_QUERY)(void* context);

/* Not used by the program; opens nothing. */
TVL_C_EXPORT PU_HANDLE puOpen(const char* portName);
/* The device: an absolute path ("/dev/usb/lp0"), or a port name as
 * discovery gives it ("USB001": the first device, lp0 of the folder
 * $TVL_USB_DEVICE_DIR, else /dev/usb). `flags` is reserved (0). Null on
 * failure. */
TVL_C_EXPORT PU_HANDLE puOpenPort(const char* portName, uint32_t flags);
TVL_C_EXPORT int puClose(PU_HANDLE handle);
/* Writes at most `size` bytes within `timeoutMs`; *written tells how many. */
TVL_C_EXPORT int puWrite(PU_HANDLE handle, const void* data, uint32_t size, uint32_t* written, uint32_t timeoutMs);
/* Asks the printer to reset its input: true when the device took it. */
TVL_C_EXPORT int puInputPrime(PU_HANDLE handle);
/* Optional (callers look it up): from now on a write of the handle asks
 * `stop` at least every 100 ms while it waits and fails with
 * PU_ERROR_STOPPED when it answers non-zero. Null: never. */
TVL_C_EXPORT int puSetStop(PU_HANDLE handle, PU_STOP_QUERY stop, void* context);

/* ---- network (libqunmpu2.so) ----
 * Functions answer 0 for success or a negative code. */
#define PU2_E_PARAMETER (-1)
#define PU2_E_NOMEMORY (-2)
#define PU2_E_PROTOCOL (-3)     /* the printer answered something that is not a 2xx */
#define PU2_E_ADDRESS (-5)      /* not an IPv4 or IPv6 literal */
#define PU2_E_REFUSED (-7)      /* connection refused or unreachable */
#define PU2_E_RESET (-8)        /* the connection broke */
#define PU2_E_BUSY (-10)        /* the printer answered 503 */
#define PU2_E_TIMEOUT (-11)
#define PU2_E_STATE (-13)       /* no address or URL set */
#define PU2_E_STOPPED (-14)     /* the caller asked the write to stop */

/* pu2SetIF interface types and pu2SetTimeout kinds. */
#define PU2_IF_HTTP 2
#define PU2_TIMEOUT_SEND 1      /* connecting and sending, in seconds */
#define PU2_TIMEOUT_RECEIVE 2   /* waiting for the printer's answer, in seconds */

typedef void* PU2_HANDLE;

TVL_C_EXPORT PU2_HANDLE pu2Open(void);
TVL_C_EXPORT int pu2Close(PU2_HANDLE handle);
TVL_C_EXPORT int pu2SetIF(PU2_HANDLE handle, int32_t interfaceType);
TVL_C_EXPORT int pu2SetIP(PU2_HANDLE handle, const char* address);
/* Kept; nothing uses it. */
TVL_C_EXPORT int pu2SetPrinterName(PU2_HANDLE handle, const char* name);
TVL_C_EXPORT int pu2SetUrl(PU2_HANDLE handle, const char* path);
/* The waits of the handle's writes, in seconds: a printer that is busy
 * printing may take nothing for minutes, so the bound is long and a caller
 * that must not wait that long sets a stop query. */
TVL_C_EXPORT int pu2SetTimeout(PU2_HANDLE handle, int32_t kind, uint32_t seconds);
/* Optional (callers look it up): from now on a write of the handle asks
 * `stop` at least every 100 ms while it waits and ends with PU2_E_STOPPED
 * when it answers non-zero; the connection is closed then. Null: never. */
TVL_C_EXPORT int pu2SetStop(PU2_HANDLE handle, PU_STOP_QUERY stop, void* context);
/* Kept; nothing uses it. */
TVL_C_EXPORT int pu2SetMasterPortOption(PU2_HANDLE handle, int32_t option);
/* One chunk as one POST to the URL on the printer's port (the transport's
 * "Port" setting); `moreFollows` non-zero announces a further chunk of the
 * same job. */
TVL_C_EXPORT int pu2Write(PU2_HANDLE handle, const void* data, uint32_t size, int32_t moreFollows);

#ifdef __cplusplus
}
#endif

#endif
