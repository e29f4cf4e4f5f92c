// The eight functions of libQUNHDL.so. No exception leaves them.

#include <new>

#include "download/QUNHDL.h"
#include "download/wrap_qunhdl_manager.h"
#include "platform/export.h"

using qunhdl::CWrapQunhdlManager;

// Allocates without throwing, so a failed allocation reaches the C caller as a null handle.
TVL_C_EXPORT QUNHDL_HANDLE QUNHDL_CreateInstance(void)
{
    auto* instance = new (std::nothrow) CWrapQunhdlManager();
    return instance != nullptr ? instance->Handle() : nullptr;
}

// The destructor cancels a running transfer and joins its worker, so this call blocks until the
// worker has ended. It must not be made from inside the callback, which runs on that worker and
// would wait for itself. A null handle does nothing, as the handle is merely cast and deleting
// null has no effect.
TVL_C_EXPORT void QUNHDL_DestroyInstance(QUNHDL_HANDLE handle)
{
    delete CWrapQunhdlManager::FromHandle(handle);
}

TVL_C_EXPORT int QUNHDL_SetCredential(QUNHDL_HANDLE handle, const char* user, const char* password)
{
    // FromHandle is a bare cast that checks nothing, so null has to be turned away before the
    // member call.
    if (handle == nullptr) return QUNHDL_E_ARGUMENT;
    return CWrapQunhdlManager::FromHandle(handle)->SetCredential(user, password);
}

TVL_C_EXPORT int QUNHDL_SetConnectSetting(QUNHDL_HANDLE handle, uint32_t retryCount, uint32_t retryIntervalMs,
                                          int32_t connectTimeoutMs)
{
    if (handle == nullptr) return QUNHDL_E_ARGUMENT;
    return CWrapQunhdlManager::FromHandle(handle)->SetConnectSetting(retryCount, retryIntervalMs, connectTimeoutMs);
}

TVL_C_EXPORT int QUNHDL_SetSecureProtocol(QUNHDL_HANDLE handle, uint32_t protocols)
{
    if (handle == nullptr) return QUNHDL_E_ARGUMENT;
    return CWrapQunhdlManager::FromHandle(handle)->SetSecureProtocol(protocols);
}

TVL_C_EXPORT int QUNHDL_StartDownload(QUNHDL_HANDLE handle, void* context, const char* userAgent, const char* url,
                                      const char* destinationPath, QUNHDL_CALLBACK callback)
{
    if (handle == nullptr) return QUNHDL_E_ARGUMENT;
    // Copying the caller's strings into the instance can throw, and an exception must not cross
    // the C boundary; it becomes a status code here.
    try {
        return CWrapQunhdlManager::FromHandle(handle)->StartDownload(context, userAgent, url, destinationPath,
                                                                     callback);
    } catch (...) {
        return QUNHDL_E_MEMORY;
    }
}

TVL_C_EXPORT int QUNHDL_StartHeaderDownload(QUNHDL_HANDLE handle, void* context, const char* userAgent,
                                            const char* url, const char* destinationPath, QUNHDL_CALLBACK callback)
{
    if (handle == nullptr) return QUNHDL_E_ARGUMENT;
    try {
        return CWrapQunhdlManager::FromHandle(handle)->StartHeaderDownload(context, userAgent, url,
                                                                           destinationPath, callback);
    } catch (...) {
        return QUNHDL_E_MEMORY;
    }
}

// Sets a flag that the worker polls and returns at once. The transfer may still be running
// afterwards, and its end is reported through the callback.
TVL_C_EXPORT int QUNHDL_CancelDownload(QUNHDL_HANDLE handle)
{
    if (handle == nullptr) return QUNHDL_E_ARGUMENT;
    return CWrapQunhdlManager::FromHandle(handle)->CancelDownload();
}
