// A recording stand-in for the logger library: alWrite appends one line per
// record that passes the level filter to the file named in the settings
// record, as tab-separated UTF-8 fields:
//   level, code, text1, text2, maxsize, rotation, AppId, message
// The filter is the logger's: the runtime level set when the provider gives
// one, else `level`; "*" passes every letter.

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/export.h"
#include "src/scrivet/qunbclLogger.h"

namespace {

bool Passes(const LOGGERINFO* info, wchar_t level)
{
    char runtime[LOGGERINFO_LEVEL_SIZE] = {};
    const char* set = info->level;
    if (info->runtimeLevel != nullptr && info->runtimeLevel(runtime, sizeof runtime) != 0) set = runtime;
    if (std::strchr(set, '*') != nullptr) return true;
    return level > 0 && level < 128 && std::strchr(set, static_cast<char>(level)) != nullptr;
}

}  // namespace

TVL_C_EXPORT int alWrite(const char*, int, LOGGERINFO* info, const char* text1, const char* text2, unsigned int code,
                         wchar_t level, const char* message)
{
    if (info == nullptr) return 3;
    if (!Passes(info, level)) return 1;
    std::FILE* file = std::fopen(info->path, "a");
    if (file == nullptr) return 2;
    std::fprintf(file, "%lc\t%u\t%s\t%s\t%llu\t%d\t%s\t%s\n", static_cast<wint_t>(level), code,
                 text1 != nullptr ? text1 : "(null)", text2 != nullptr ? text2 : "(null)",
                 static_cast<unsigned long long>(info->maxsize), info->rotation, info->AppId,
                 message != nullptr ? message : "(null)");
    std::fclose(file);
    return 0;
}
