#pragma once

// The common frame of the media-file functions (private to
// common/media_files): a failure is thrown as its PARSE_STATUS and caught at
// the function's end, after the records and the library were released on
// the way out.

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "common/foundation/app_log.h"
#include "common/foundation/program_libraries.h"
#include "common/media_files/media_file_parser.h"
#include "platform/module_loader.h"
#include "src/quibmedia/qunbclMedia.h"

// Every record of these functions names the one source unit they share.
#define MEDIA_FILE_LOG(code, ...) \
    WriteAppLog(APP_LOG_ERROR, "CMediaFileParser", __LINE__, static_cast<unsigned>(code), nullptr, nullptr, __VA_ARGS__)

namespace media_files_detail {

struct ParseFailure {
    PARSE_STATUS code;
};

[[noreturn]] inline void Fail(PARSE_STATUS code)
{
    throw ParseFailure{code};
}

// Runs a function's body; what it throws becomes the result. Running out
// of memory is the failure value the function gave.
template <class Body>
int32_t RunParse(PARSE_STATUS failure, Body&& body)
{
    try {
        std::forward<Body>(body)();
        return PARSE_SUCCESS;
    } catch (const ParseFailure& thrown) {
        return thrown.code;
    } catch (const std::bad_alloc&) {
        return failure;
    }
}

// The media library (or another program library) bound for one call. A
// library or an export that is missing fails the call without a log line:
// the caller's result says it.
class BoundLibrary {
public:
    BoundLibrary(platform::DynamicLibrary library, PARSE_STATUS failure)
        : library_(std::move(library)), failure_(failure)
    {
        if (!library_.IsLoaded()) Fail(failure_);
    }

    template <class Fn>
    Fn* Get(const char* name)
    {
        Fn* function = library_.Function<Fn>(name);
        if (function == nullptr) Fail(failure_);
        return function;
    }

private:
    platform::DynamicLibrary library_;
    PARSE_STATUS failure_;
};

// A record of the library, released with the library's own function on
// every way out unless released before.
template <class Record, class Release>
class LibraryRecord {
public:
    explicit LibraryRecord(Release* release) : release_(release) {}
    ~LibraryRecord()
    {
        if (record_ != nullptr) release_(record_);
    }
    LibraryRecord(const LibraryRecord&) = delete;
    LibraryRecord& operator=(const LibraryRecord&) = delete;

    Record** Out() { return &record_; }
    Record* Get() const { return record_; }
    Record* operator->() const { return record_; }
    // Releases now and hands back what the release answered.
    auto ReleaseNow()
    {
        Record* record = record_;
        record_ = nullptr;
        return release_(record);
    }

private:
    Release* release_;
    Record* record_ = nullptr;
};

// The program's text of a library text (no locale); `failure` when it is
// null or cannot be converted.
std::string Narrow(const char* wide, PARSE_STATUS failure);
// The wide form of a program text (no locale) for a buffer of `capacity`
// wide characters with its terminator; nullopt when it does not fit or
// cannot be converted. A capacity of 0 takes any length.
std::optional<std::string> WideText(const std::string& text, size_t capacity);
// As WideText; `failure` instead of nullopt.
std::string Wide(const std::string& text, size_t capacity, PARSE_STATUS failure);

}  // namespace media_files_detail
