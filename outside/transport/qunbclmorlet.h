/* Public interface of the printer transport library (libqunbclmorlet.so).
 *
 * The service libraries never talk to a printer themselves. They describe
 * each ULVO command as a command spec (cmdspec_t), hand it to SendCommand and
 * get the printer's answer back as response documents in the same shape. The
 * transport turns specs into ULVO XML documents, carries them to the printer
 * (network or USB) and parses the answer.
 *
 * The library is loaded by full path and its five functions are resolved by
 * name; callers use the PFN_ types below. Everything here is plain C with
 * native types: texts are NUL-terminated UTF-8, fixed text arrays are sized
 * for the UTF-16 capacity of the original record (three bytes per unit hold
 * any text of that many units), pointers and sizes are native.
 *
 * Ownership:
 *  - A command spec and its node tree belong to the caller; the transport
 *    only reads them during SendCommand.
 *  - Response documents belong to the transport. They stay valid until the
 *    caller hands them to freeCommandResponse of the same loaded library,
 *    which the caller does before the library is unloaded.
 *  - A document passed to a callback is valid only during that call.
 */
#ifndef QUNBCLMORLET_H
#define QUNBCLMORLET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QMORLET_TEXT_SIZE 768   /* 256 UTF-16 units: service, operation, address */
#define QMORLET_PATH_SIZE 4096  /* a Linux path (PATH_MAX) */

/* Transport codes: the result of SendCommand and CreateXMLfromCmdSpec.
 * The service libraries map them to their own result codes; 4 and 12 are
 * time-outs, after which a command sequence starts again. */
enum {
    QMORLET_OK = 0,
    QMORLET_E_FAILED = 1,         /* any failure without a code of its own */
    QMORLET_E_BUSY = 2,           /* the printer or its link is in use by someone else */
    QMORLET_E_CONNECT = 3,        /* no connection: refused, unreachable, no such device */
    QMORLET_E_TIMEOUT = 4,        /* no answer in time while connecting or waiting for the answer */
    QMORLET_E_IO = 5,             /* the connection broke while sending or receiving */
    QMORLET_E_PARAMETER = 6,      /* a null or unusable argument; a buffer that is too small */
    QMORLET_E_NOMEMORY = 7,       /* out of memory */
    QMORLET_E_RESPONSE = 8,       /* the answer is malformed or not a ULVO document */
    QMORLET_E_SESSION = 9,        /* the session is null, closed or belongs to another link */
    QMORLET_E_CANCELLED = 10,     /* a callback asked to stop the exchange */
    QMORLET_E_DATAFILE = 11,      /* the application-data file cannot be opened or read */
    QMORLET_E_DATA_TIMEOUT = 12,  /* the printer stopped taking or giving application data in time */
    QMORLET_E_UNSUPPORTED = 13    /* the port type or link is not supported */
};

/* One element of a parameter set or of a response tree. Attributes are nodes
 * too: name = attribute name, value = its text, no children.
 *
 * In command specs built by a caller, children and attributes may be null
 * when their count is 0. In response documents every element node carries
 * a non-null attributes array, of length 0 when the element has none (a
 * reader may take a null attributes array as "not an element"). */
typedef struct transport_node_t {
    char* name;                           /* element name with prefix, e.g. "ulvo:format" */
    char* value;                          /* element text; may be null in responses */
    int32_t flag;                         /* 1 marks a free-text parameter (job name, description) */
    struct transport_node_t* children;    /* child elements, in document order */
    uint32_t childCount;
    struct transport_node_t* attributes;  /* attributes, in document order */
    uint32_t attributeCount;
} transport_node_t;

/* A command spec, and the shape of every response document. In a response,
 * service and operation name what the answer belongs to (the callers do not
 * rely on them), params are the answer's top-level elements, and appData
 * holds binary data that came with it (appDataPath is empty, memSize 0). */
typedef struct cmdspec_t {
    char service[QMORLET_TEXT_SIZE];      /* "media", "print", "maintenance" */
    char operation[QMORLET_TEXT_SIZE];    /* ULVO operation name, e.g. "StartJob" */
    transport_node_t* params;             /* top-level parameter (or answer) elements */
    uint32_t paramCount;
    void* appData;                        /* binary application data in memory, or null */
    uint32_t appDataSize;                 /* its size in bytes */
    char appDataPath[QMORLET_PATH_SIZE];  /* file holding the application data, or empty */
    uint32_t memSize;                     /* memory bound for sending appDataPath; 0 without a path */
} cmdspec_t;

/* Where the printer is. */
typedef struct TransportConnectData {
    int32_t portType;                     /* 1 IPv4 address, 2 IPv6 address, 3 and 5 USB; others as the caller's */
    char address[QMORLET_TEXT_SIZE];      /* address, host name or port name (e.g. a /dev/usb/lp device) */
    int32_t value1;                       /* four values copied from the caller's connect record */
    int32_t value2;
    int32_t value3;
    int32_t value4;                       /* for an IPv6 address: its scope identifier */
} TransportConnectData;

/* The connect record's retry pair, handed with every command. */
typedef struct TransportRetryPair {
    int32_t retryCount;                   /* how often the caller repeats a timed-out run */
    int32_t retryTiming;                  /* the second timing value of the connect record */
} TransportRetryPair;

/* One namespace declaration that the ULVO document must carry. */
typedef struct TransportNamespace {
    const char* prefix;                   /* e.g. "vxn" */
    const char* uri;
} TransportNamespace;

/* Option word of a command (64 bits, passed by address):
 *   bits 0-5   attempt number of the sequence run (0 first try), modulo 64
 *   bits 6-21  the connect record's extension value
 *   bit 16     QMORLET_OPTION_FLAG_1 (sequence mode 0x20)
 *   bit 17     QMORLET_OPTION_FLAG_2 (sequence mode 0x40, not on the pre-check's query)
 *   bits 32-63 the connect record's option value
 * The extension value is ORed in at bit 6, so its high bits may overlap
 * bits 16 and 17. */
#define QMORLET_OPTION_ATTEMPT_MASK 0x3Fu
#define QMORLET_OPTION_EXTENSION_SHIFT 6
#define QMORLET_OPTION_FLAG_1 0x10000u
#define QMORLET_OPTION_FLAG_2 0x20000u

/* Callbacks the transport calls during an exchange, on the caller's thread.
 * `document` is a response document (or null where noted), the contexts
 * come back unchanged. A non-zero result of kinds 1, 2 and 4 asks the
 * transport to stop the exchange; the transport then ends SendCommand with
 * QMORLET_E_CANCELLED (kind 8 differs, see there). */
typedef int (*TransportCallback)(const cmdspec_t* document, void* context1, void* context2);

enum {
    /* The printer announced how much data it takes ("ulvo:datasize" in
     * `document`); the callback reads it. */
    QMORLET_CALLBACK_DATA_SIZE = 1,
    /* A status answer arrived while the command runs (document), or the
     * transport reports progress without a document (null). */
    QMORLET_CALLBACK_STATUS = 2,
    /* Application data is being sent. `document` is null; before each call
     * the transport stores the number of data bytes sent so far in the
     * uint32_t that context1 points at. */
    QMORLET_CALLBACK_PROGRESS = 4,
    /* The command's OK answer arrived (`document`, with its data). Non-zero:
     * it is the answer the caller waits for, and SendCommand ends with it.
     * 0: the transport sends the command again, up to a bound, and ends
     * with the last answer. */
    QMORLET_CALLBACK_START_STATUS = 8,
    /* Asked (document null) whenever the transport waits, at least every
     * few hundred milliseconds: non-zero stops the exchange at once, and
     * SendCommand ends with QMORLET_E_CANCELLED. */
    QMORLET_CALLBACK_STOP = 16
};

typedef struct TransportCallbackOption {
    TransportCallback callback;
    void* context1;
    void* context2;
    int32_t kind;                         /* one of QMORLET_CALLBACK_* */
} TransportCallbackOption;

/* Opens a session to the printer. connectionWord is the caller's whole
 * port-type word (port type in the low 16 bits, flag bits above); service
 * and operation are those of the sequence's first command. Returns the
 * session, or null when none can be opened. */
void* Initialize(const TransportConnectData* connect, uint32_t connectionWord, const char* service,
                 const char* operation);

/* Sends one command and waits for the printer's answer.
 *  connect, retry      where the printer is; the retry pair
 *  option              the option word (see above)
 *  spec                the command
 *  namespaces, count   namespace declarations for the document (count 1)
 *  responses, count    out: on QMORLET_OK an array of response documents
 *                      and its length; null and 0 on any other code
 *  responseExpected    in/out: 1 when an answer document is expected. The
 *                      transport sets it to 0 when the link cannot carry
 *                      answers (a one-way link); the caller keeps that for
 *                      the rest of the session.
 *  session             from Initialize
 *  callbacks, count    callback options, or null and 0
 * Returns a transport code. */
int SendCommand(const TransportConnectData* connect, const TransportRetryPair* retry, const uint64_t* option,
                const cmdspec_t* spec, const TransportNamespace* namespaces, uint32_t namespaceCount,
                cmdspec_t** responses, uint32_t* responseCount, uint8_t* responseExpected, void* session,
                const TransportCallbackOption* callbacks, uint32_t callbackCount);

/* Frees response documents that SendCommand returned (null and 0 are fine). */
void freeCommandResponse(cmdspec_t* responses, uint32_t count);

/* Writes one response document as a ULVO XML text (UTF-8, no terminating
 * NUL). With a null buffer, *outSize receives the size in bytes the text
 * needs and QMORLET_OK is returned. With a buffer, the text is written and
 * *outSize receives its size; a buffer smaller than the text gives
 * QMORLET_E_PARAMETER with the needed size in *outSize. namespaces and
 * namespaceCount declare extra namespaces on the root element (may be null
 * and 0). */
int CreateXMLfromCmdSpec(const cmdspec_t* document, char* buffer, uint32_t bufferSize, uint32_t* outSize,
                         const TransportNamespace* namespaces, uint32_t namespaceCount);

/* Closes a session; responses of it must have been freed. The result is
 * not used by the callers. */
int Terminate(void* session);

typedef void* (*PFN_Initialize)(const TransportConnectData*, uint32_t, const char*, const char*);
typedef int (*PFN_SendCommand)(const TransportConnectData*, const TransportRetryPair*, const uint64_t*,
                               const cmdspec_t*, const TransportNamespace*, uint32_t, cmdspec_t**, uint32_t*,
                               uint8_t*, void*, const TransportCallbackOption*, uint32_t);
typedef void (*PFN_freeCommandResponse)(cmdspec_t*, uint32_t);
typedef int (*PFN_CreateXMLfromCmdSpec)(const cmdspec_t*, char*, uint32_t, uint32_t*, const TransportNamespace*,
                                        uint32_t);
typedef int (*PFN_Terminate)(void*);

#ifdef __cplusplus
}
#endif

#endif
