// tvl_comlib_log_writer <level letter> <code> <message>: one record through
// the logging client of the device command core.

#include <cstdlib>

#include "src/shared/comlib_log.h"

int main(int argc, char** argv)
{
    if (argc != 4 || argv[1][0] == '\0') return 2;
    COMLIB_LOG(static_cast<wchar_t>(argv[1][0]), static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)), "%s",
               argv[3]);
    return 0;
}
