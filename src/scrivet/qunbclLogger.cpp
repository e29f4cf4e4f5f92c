// The exported functions: each builds the context of the running process
// and lets no exception out.
#include "src/scrivet/qunbclLogger.h"

#include "platform/export.h"
#include "src/scrivet/log_context.h"
#include "src/scrivet/log_extract.h"
#include "src/scrivet/log_record.h"
#include "src/scrivet/log_rotation.h"

// comlib finds this function by the name "alWrite" and casts it to PFN_alWrite, so a changed
// parameter list must be changed there too.
TVL_C_EXPORT int alWrite(const char* sourceFile, int line, LOGGERINFO* info, const char* text1, const char* text2,
                         unsigned int code, wchar_t level, const char* message)
{
    try {
        return scrivet::WriteRecord(scrivet::SystemContext(), sourceFile, line, info, text1, text2, code,
                                    static_cast<char32_t>(level), message);
    } catch (...) {
        // The interface documents 2 for failure; comlib compares with that number before it
        // creates the state folder and writes again.
        return scrivet::kWriteFailed;
    }
}

TVL_C_EXPORT int alRotate(LOGGERINFO* info)
{
    try {
        return scrivet::RotateLog(scrivet::SystemContext(), info);
    } catch (...) {
        return scrivet::kRotateFailed;
    }
}

TVL_C_EXPORT int alExtract(LOGGERINFO* info, const char* levels, int64_t from, int64_t to, int* count,
                           LOGGER_EXTRACT_CALLBACK callback, void* user)
{
    try {
        return scrivet::ExtractLog(scrivet::SystemContext(), info, levels, from, to, count, callback, user);
    } catch (...) {
        // Records already handed to the callback stay delivered, so a failure does not mean that
        // the caller saw none.
        return scrivet::kExtractFailed;
    }
}
