// Takes a named lock, says "held" on standard output and keeps the lock
// until killed or until standard input closes.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/named_lock.h"

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    platform::NamedLock lock(argv[1]);
    if (lock.Acquire(std::chrono::milliseconds{5000}) != platform::NamedLock::Result::Acquired) return 1;
    std::puts("held");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
