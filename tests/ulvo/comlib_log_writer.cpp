// tvl_comlib_log_writer <step>...: records through the logging client of the
// device command core, in one process. Each step is three arguments:
//   <level letter> <code> <message>   writes one record;
//   put <file name> <text>            writes the file beside the program
//                                     (an empty text removes it);
//   link <target> <file name>         links the file beside the program.
// Returns 2 for arguments it does not know, 3 when a file step fails.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/module_loader.h"
#include "src/shared/comlib_log.h"

namespace {

bool Put(const std::filesystem::path& file, const char* text)
{
    std::error_code error;
    if (*text == '\0') return std::filesystem::remove(file, error) || !error;
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(text, 1, std::strlen(text), out) == std::strlen(text);
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (argc - 1) % 3 != 0) return 2;
    const std::filesystem::path folder = platform::ProgramFolder();
    for (int i = 1; i < argc; i += 3) {
        const char* first = argv[i];
        if (std::strcmp(first, "put") == 0) {
            if (!Put(folder / argv[i + 1], argv[i + 2])) return 3;
        } else if (std::strcmp(first, "link") == 0) {
            std::error_code error;
            std::filesystem::create_symlink(argv[i + 1], folder / argv[i + 2], error);
            if (error) return 3;
        } else if (first[0] != '\0' && first[1] == '\0') {
            COMLIB_LOG(static_cast<wchar_t>(first[0]), static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10)),
                       "%s", argv[i + 2]);
        } else {
            return 2;
        }
    }
    return 0;
}
