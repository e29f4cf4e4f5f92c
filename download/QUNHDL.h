/* Public interface of the HTTP downloader (libQUNHDL.so).
 *
 * One instance downloads one URL at a time to one file on a worker thread of
 * its own: a plain download (GET) puts the body at the destination path, a
 * header download (HEAD) writes the answer's header lines there. Progress
 * and the end of a transfer arrive through the caller's callback, on the
 * worker thread. The usual pattern is create instance → settings → start →
 * wait for the final callback → destroy instance.
 *
 * Callers bind the library at run time by name (the PFN_ types below). Texts
 * are NUL-terminated UTF-8. Results are 0 for success and negative for
 * failures; nothing else leaves the library.
 *
 * Security that no setting can turn off: server and proxy certificates and
 * host names are always verified, TLS below 1.2 is never offered, and
 * redirects are followed only from HTTPS to HTTPS.
 *
 * Proxy: the user's product setting "ProxyServer" (with "ProxyBypass", a
 * comma-separated host list) under "Software\Oxlen\Tavolin", else the
 * standard environment variables (http_proxy, https_proxy, no_proxy).
 */
#ifndef QUNHDL_H
#define QUNHDL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The instance; opaque to callers. */
typedef struct QUNHDL_INSTANCE* QUNHDL_HANDLE;

/* Progress and end of a transfer, called on the worker thread. The byte
 * counts are 64-bit values in two halves (low, high). `received` is the
 * number of bytes written so far, `length` the answer's Content-Length (0
 * when the server sent none), `httpStatus` 0 when no answer was read. The
 * callback must not destroy its own instance. */
typedef void (*QUNHDL_CALLBACK)(QUNHDL_HANDLE handle, void* context, uint32_t receivedLow, uint32_t receivedHigh,
                                uint32_t lengthLow, uint32_t lengthHigh, int32_t status, int32_t httpStatus);

/* Callback status. Every transfer ends with exactly one callback whose
 * status is not QUNHDL_STATUS_CHUNK. */
enum {
    QUNHDL_STATUS_CHUNK = 1,       /* a chunk was written (plain download; more follow) */
    QUNHDL_STATUS_DONE = 0,        /* the file is in place at the destination */
    QUNHDL_STATUS_CANCELLED = -1,
    QUNHDL_STATUS_FAILED = -2,     /* bad or unsupported URL, refused TLS, set-up failure, memory */
    QUNHDL_STATUS_HTTP = -3,       /* an answer other than 200 (see httpStatus), or the body failed */
    QUNHDL_STATUS_PROXY_AUTH = -4, /* the proxy still refused after 10 re-sends of the credentials */
    QUNHDL_STATUS_TIMEOUT = -5,
    QUNHDL_STATUS_FILE = -6        /* the temporary or destination file could not be made or moved */
};

/* Results of the functions. */
enum {
    QUNHDL_OK = 0,
    QUNHDL_E_ARGUMENT = -1,        /* a null handle, a null or empty argument */
    QUNHDL_E_MEMORY = -2,          /* out of memory, or the worker thread could not be started */
    QUNHDL_E_BUSY = -3,            /* another setter holds the settings, or a transfer still runs */
    QUNHDL_E_NOT_STARTED = -4      /* cancel: no transfer was ever started */
};

/* Flags of QUNHDL_SetSecureProtocol. Only TLS 1.2 and 1.3 are ever offered;
 * a mask that names neither offers TLS 1.2 and newer. */
#define QUNHDL_PROTOCOL_TLS1 0x00000080u
#define QUNHDL_PROTOCOL_TLS1_1 0x00000200u
#define QUNHDL_PROTOCOL_TLS1_2 0x00000800u
#define QUNHDL_PROTOCOL_TLS1_3 0x00002000u
#define QUNHDL_PROTOCOL_DEFAULT 0x00000A80u /* without the setter: TLS 1.0-1.2, of which 1.2 is offered */

/* Null when memory runs out. */
QUNHDL_HANDLE QUNHDL_CreateInstance(void);
/* Cancels a running transfer, waits for its worker and frees the instance.
 * A null handle is ignored. */
void QUNHDL_DestroyInstance(QUNHDL_HANDLE handle);

/* Credentials for a proxy that asks for them (407, or 401 to credentials it
 * was sent). They go only to the proxy, never to an origin server: a server
 * that answers 401 ends the transfer with QUNHDL_STATUS_HTTP. The instance
 * keeps the two pointers: the caller keeps the texts alive until the
 * transfer has ended. */
int QUNHDL_SetCredential(QUNHDL_HANDLE handle, const char* user, const char* password);
/* Retries of a failed send or receive, their interval in milliseconds, and
 * the connect time-out in milliseconds (0 or -1: none). Without this call:
 * no retries and 60000 ms. */
int QUNHDL_SetConnectSetting(QUNHDL_HANDLE handle, uint32_t retryCount, uint32_t retryIntervalMs,
                             int32_t connectTimeoutMs);
/* The TLS versions allowed, as QUNHDL_PROTOCOL_* flags. */
int QUNHDL_SetSecureProtocol(QUNHDL_HANDLE handle, uint32_t protocols);

/* Starts a plain download of `url` to `destinationPath`. The file appears
 * there only when the whole body arrived; a failed transfer leaves it as it
 * was. */
int QUNHDL_StartDownload(QUNHDL_HANDLE handle, void* context, const char* userAgent, const char* url,
                         const char* destinationPath, QUNHDL_CALLBACK callback);
/* Starts a header download: the header lines of the answer to a HEAD
 * request, CR LF after each and an empty line last, whatever its status. */
int QUNHDL_StartHeaderDownload(QUNHDL_HANDLE handle, void* context, const char* userAgent, const char* url,
                               const char* destinationPath, QUNHDL_CALLBACK callback);
/* Asks the running transfer to stop; its final callback reports
 * QUNHDL_STATUS_CANCELLED. Returns at once. */
int QUNHDL_CancelDownload(QUNHDL_HANDLE handle);

typedef QUNHDL_HANDLE (*PFN_QUNHDL_CreateInstance)(void);
typedef void (*PFN_QUNHDL_DestroyInstance)(QUNHDL_HANDLE);
typedef int (*PFN_QUNHDL_SetCredential)(QUNHDL_HANDLE, const char*, const char*);
typedef int (*PFN_QUNHDL_SetConnectSetting)(QUNHDL_HANDLE, uint32_t, uint32_t, int32_t);
typedef int (*PFN_QUNHDL_SetSecureProtocol)(QUNHDL_HANDLE, uint32_t);
typedef int (*PFN_QUNHDL_StartDownload)(QUNHDL_HANDLE, void*, const char*, const char*, const char*,
                                        QUNHDL_CALLBACK);
typedef int (*PFN_QUNHDL_StartHeaderDownload)(QUNHDL_HANDLE, void*, const char*, const char*, const char*,
                                              QUNHDL_CALLBACK);
typedef int (*PFN_QUNHDL_CancelDownload)(QUNHDL_HANDLE);

#ifdef __cplusplus
}
#endif

#endif /* QUNHDL_H */
