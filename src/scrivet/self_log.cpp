/*
 * Turns a fault of the logger into an ordinary record: SelfLog fills a fresh LOGGERINFO and drops
 * WriteRecord's result, while ReadDogfoodLevel supplies the level set.
 */
#include "src/scrivet/self_log.h"

#include <cstdlib>
#include <cstring>

#include "src/scrivet/log_record.h"

namespace scrivet {

namespace {

int ReadDogfoodLevel(char* out, int capacity)
{
    const char* value = std::getenv("SCRIVET_DOGFOOD_LEVEL");
    if (value == nullptr || out == nullptr || capacity <= 0) return 0;
    const size_t length = std::strlen(value);
    // A set that does not fit passes nothing rather than a cut-off part.
    if (length >= static_cast<size_t>(capacity)) {
        out[0] = '\0';
    } else {
        std::memcpy(out, value, length + 1);
    }
    return 1;
}

}  // namespace

void SelfLog(const LoggerContext& context, const char* function, char32_t level, const char* message,
             std::source_location where)
{
    // Zeroed fields select the documented defaults: ";" and CR LF as separators, 104857600 bytes,
    // no rotation.
    LOGGERINFO info{};
    const std::string& path = context.selfLogPath;
    // The NUL needs room too: 4095 bytes fit, 4096 do not.
    if (path.empty() || path.size() >= sizeof info.path) return;
    std::memcpy(info.path, path.c_str(), path.size() + 1);
    std::strcpy(info.AppId, "SCDF:1");
    info.runtimeLevel = ReadDogfoodLevel;
    WriteRecord(context, where.file_name(), static_cast<int>(where.line()), &info, function, nullptr, 0, level,
                message);
}

}  // namespace scrivet
