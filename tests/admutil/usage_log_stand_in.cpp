// Stands in for the usage-log library in tests. WriteAppInfoW appends its
// three texts, each ended by a NUL, to the file named by the variable
// TVL_USAGE_LOG_CAPTURE, and accepts unless TVL_USAGE_LOG_ACCEPT is "0".

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/export.h"

TVL_C_EXPORT int WriteAppInfoW(const char* name, const char* name2, const char* xml)
{
    if (const char* capture = std::getenv("TVL_USAGE_LOG_CAPTURE")) {
        if (std::FILE* file = std::fopen(capture, "ab")) {
            for (const char* text : {name, name2, xml}) {
                const char* shown = text != nullptr ? text : "(null)";
                std::fwrite(shown, 1, std::strlen(shown) + 1, file);
            }
            std::fclose(file);
        }
    }
    const char* accept = std::getenv("TVL_USAGE_LOG_ACCEPT");
    return accept != nullptr && std::strcmp(accept, "0") == 0 ? 0 : 1;
}
