// tvl_alm_worker <application> <count>: one usage-counter session through
// libqunbcladmutil.so that counts the key "Open" up <count> times and
// terminates; the exit code is ALM_Terminate's result negated.

#include <cstdlib>

#include "src/admutil/qunbcladmutil.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 100;
    CAlmDifference* session = nullptr;
    if (ALM_Initialize(&session, argv[1], "1.0", nullptr, 0, nullptr, 0) != 0) return 101;
    const long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < count; ++i) {
        if (ALM_CountUp(session, "Open") != 0) return 102;
    }
    return -ALM_Terminate(&session);
}
