#pragma once

#include <cstdint>

// Result of every printer operation of the connector and of the raw port
// send. A failure inside an operation is thrown as its code and caught at
// the operation's end; the code never leaves the program.
enum CONNECT_STATUS : int32_t {
    CONNECT_OK = 0,
    CONNECT_ERR_STATUS = 6,
    CONNECT_ERR_PRINT_CAPABILITY = 7,
    CONNECT_ERR_MAINTENANCE_CAPABILITY = 8,
    CONNECT_ERR_DEVICE_CAPABILITY = 9,
    CONNECT_ERR_RECEIVE_MEDIA = 10,
    CONNECT_ERR_POP_HEADER_REFUSED = 11,
    CONNECT_ERR_NO_CURRENT_PAPERSIZE = 12,
    CONNECT_ERR_MIT_FORMAT_VERSION = 13,
    CONNECT_ERR_CALIBRATION = 14,
    CONNECT_ERR_SEND_POP_HEADER = 15,
    CONNECT_ERR_SEND_MEDIA = 16,
    CONNECT_ERR_LF_ADJUST_JOB = 19,
    CONNECT_ERR_JOB_STATUS = 20,
    CONNECT_ERR_CALIB_TARGET_JOB = 21,
    CONNECT_ERR_SYNC_TYPE = 24,
    CONNECT_ERR_RAW_WRITE = 26,
    CONNECT_ERR_PAPERSIZE_CAPABILITY = 27,
    CONNECT_ERR_MAC_ADDRESS = 28,
    CONNECT_ERR_SUPPORT_INFO = 29,
    CONNECT_ERR_AUTO_DISTINCTION = 30,
    CONNECT_ERR_RAW_WRITE_TIMEOUT = 31,
    CONNECT_ERR_DEVICE_ID = 32,
    CONNECT_ERR_MASK_UNSUPPORTED = 35,
    CONNECT_ERR_LIBRARY = 36,
    CONNECT_ERR_NO_OUTPUT = 37,
    CONNECT_ERR_TEMP_FOLDER = 38,
    CONNECT_ERR_PARAMETER = 40,
    // The printer's POP header changed since the one a sent header was made
    // from: nothing was sent.
    CONNECT_ERR_BASE_CHANGED = 41,
};
