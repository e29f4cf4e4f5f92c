// Writes records through WriteAppLog as the program does: the first call
// sets the log front end up from the folder this program lies in. Prints
// each result on a line of its own.
//   tvl_app_log_writer <threads> <records per thread>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/app_log.h"

int main(int argc, char** argv)
{
    const int threads = argc > 1 ? std::atoi(argv[1]) : 0;
    const int records = argc > 2 ? std::atoi(argv[2]) : 0;

    // 2046 ASCII characters and one that takes two UTF-16 units: exactly at
    // the limit, then one unit over it.
    const std::string atLimit = std::string(2046, 'x') + "\xF0\x9F\x98\x80";
    std::printf("%d\n", WriteAppLog(APP_LOG_ERROR, __FILE__, __LINE__, 7, "one", "two", "%s", atLimit.c_str()));
    std::printf("%d\n", WriteAppLog(APP_LOG_ERROR, __FILE__, __LINE__, 7, nullptr, nullptr, "%sy", atLimit.c_str()));
    std::printf("%d\n", WriteAppLog(5, __FILE__, __LINE__, 0, nullptr, nullptr, "level five"));
    std::printf("%d\n", TVL_APP_LOG(APP_LOG_INFO, 0, "info %d", 4));

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, records] {
            for (int i = 0; i < records; ++i) TVL_APP_LOG(APP_LOG_WARNING, i, "worker %d record %d", t, i);
        });
    }
    for (auto& worker : workers) worker.join();
    return 0;
}
