#pragma once

// The common frame of the connector's operations (private to
// common/printer_access): a failure is thrown as its CONNECT_STATUS and
// caught at the operation's end, where the library binding is let go.

#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "common/foundation/app_log.h"
#include "common/foundation/string_conversion.h"
#include "common/printer_access/printer_connector.h"
#include "platform/module_loader.h"

namespace connector_detail {

// A failure inside one operation, caught at its end.
struct ConnectFailure {
    CONNECT_STATUS code;
};

[[noreturn]] inline void Fail(CONNECT_STATUS code)
{
    throw ConnectFailure{code};
}

template <class Body>
inline CONNECT_STATUS RunOperation(const char* name, Body&& body)
{
    try {
        body();
        return CONNECT_OK;
    } catch (const ConnectFailure& failure) {
        TVL_APP_LOG(APP_LOG_ERROR, failure.code, "fail %s", name);
        return failure.code;
    } catch (const std::bad_alloc&) {
        TVL_APP_LOG(APP_LOG_ERROR, CONNECT_ERR_PARAMETER, "fail %s: out of memory", name);
        return CONNECT_ERR_PARAMETER;
    }
}

// One library bound for one operation; freed on every path out.
class BoundLibrary {
public:
    BoundLibrary(platform::DynamicLibrary library, CONNECT_STATUS loadCode) : library_(std::move(library))
    {
        if (!library_.IsLoaded()) {
            TVL_APP_LOG(APP_LOG_ERROR, loadCode, "cannot load library. %s", library_.Error().c_str());
            Fail(loadCode);
        }
    }

    template <class F>
    F* Get(const char* name, CONNECT_STATUS code)
    {
        F* function = library_.Function<F>(name);
        if (function == nullptr) {
            TVL_APP_LOG(APP_LOG_ERROR, code, "cannot get function address. %s", name);
            Fail(code);
        }
        return function;
    }

    template <class F>
    F* Find(const char* name)
    {
        return library_.Function<F>(name);
    }

private:
    platform::DynamicLibrary library_;
};

// Releases a library record on every path out, with the library's own
// release function.
template <class Record>
class Released {
public:
    explicit Released(std::function<void(Record*)> release) : release_(std::move(release)) {}
    ~Released()
    {
        if (record_ != nullptr) release_(record_);
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    Record** Out() { return &record_; }
    Record* Get() const { return record_; }
    // Releases now; the release function's answer.
    template <class Result>
    Result ReleaseNow(std::function<Result(Record*)> release)
    {
        Record* record = record_;
        record_ = nullptr;
        return release(record);
    }

private:
    std::function<void(Record*)> release_;
    Record* record_ = nullptr;
};

inline std::string Wide(const std::string& text, CONNECT_STATUS code)
{
    std::string wide;
    if (!StringToWString(text, wide)) Fail(code);
    return wide;
}

inline std::string Narrow(const char* wide, CONNECT_STATUS code)
{
    std::string text;
    if (wide == nullptr || !WStringToString(wide, text)) Fail(code);
    return text;
}

// A temporary folder removed when the operation ends.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(CONNECT_STATUS code)
    {
        if (int made = CreateUniqueTempFolder(&path_); made != 0) Fail(code == CONNECT_OK ? CONNECT_STATUS(made) : code);
    }
    ~ScopedTempFolder() { DeleteFolderTree(path_); }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
    std::string File(const char* name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};


// Held by the three operations whose printer exchange may take longer than
// the core's time-out: 60 as the extension value, no retry change.
inline const PrinterConnectExtension kRetryOverride{60, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

inline PrinterConnectInfo Record(const CPrinterConnector& connector, CONNECT_STATUS code, bool retryOverride = false,
                                 const char* basePopHeader = nullptr)
{
    PrinterConnectInfo info{};
    if (!connector.MakeConnectInfo(&info, retryOverride ? &kRetryOverride : nullptr, basePopHeader)) {
        TVL_APP_LOG(APP_LOG_ERROR, code, "fail MakeConnectInfo");
        Fail(code);
    }
    return info;
}


}  // namespace connector_detail
