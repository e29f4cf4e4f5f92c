// Writes records to one log through the exported alWrite of
// libqunbclLogger.so, loaded beside this program, and prints how many were
// written (result 0). Used by the multi-process tests and benchmarks.
//   tvl_logger_writer <log> <records> <tag> <rotation> <maxsize> <message length>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/module_loader.h"
#include "src/scrivet/qunbclLogger.h"

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s log records tag rotation maxsize length\n", argv[0]);
        return 2;
    }
    auto library = platform::DynamicLibrary::BesideProgram("qunbclLogger.dll");
    auto write = library.Function<int(const char*, int, LOGGERINFO*, const char*, const char*, unsigned int, wchar_t,
                                      const char*)>("alWrite");
    if (write == nullptr) {
        std::fprintf(stderr, "%s\n", library.Error().c_str());
        return 1;
    }
    LOGGERINFO info{};
    std::snprintf(info.path, sizeof info.path, "%s", argv[1]);
    std::snprintf(info.AppId, sizeof info.AppId, "MP");
    std::snprintf(info.level, sizeof info.level, "*");
    info.rotation = std::atoi(argv[4]);
    info.maxsize = std::strtoull(argv[5], nullptr, 10);
    const int records = std::atoi(argv[2]);
    const std::string tag = argv[3];
    const std::string padding(static_cast<size_t>(std::atoi(argv[6])), 'x');

    int written = 0;
    for (int i = 0; i < records; ++i) {
        const std::string message = tag + ":" + std::to_string(i) + ":" + padding;
        if (write(__FILE__, __LINE__, &info, "w", tag.c_str(), 0, L'i', message.c_str()) == 0) ++written;
    }
    std::printf("%d\n", written);
    return 0;
}
