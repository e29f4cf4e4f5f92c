/*
 * Draws random bytes from the kernel and builds numbers and UUID text on them. RandomBytes loops
 * until the whole buffer is filled, and the other functions draw through it. The pooled form keeps
 * one block per thread, so draws need no lock.
 */
#include "platform/random.h"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

bool RandomBytes(void* buffer, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = ::getrandom(bytes, size, 0);
        if (n < 0) {
            // A signal may interrupt the call; that is no failure, so it is made again.
            if (errno == EINTR) continue;
            return false;
        }
        // getrandom may deliver less than asked; the next round fills the rest.
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

struct RandomPool {
    unsigned char bytes[256];
    size_t left = 0;
};

thread_local RandomPool t_pool;

// A child starts with its own draws: the forking thread is the only one
// it has, and its pool goes.
void ForgetPoolInChild()
{
    t_pool.left = 0;
}

}  // namespace

bool RandomBytesPooled(void* buffer, size_t size)
{
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, ForgetPoolInChild); });
    RandomPool& pool = t_pool;
    // The pool could never hold such a draw, so it bypasses the pool.
    if (size > sizeof pool.bytes) return RandomBytes(buffer, size);
    // With 10 bytes left, a draw of 16 refills the pool and takes bytes 240 to 255.
    if (pool.left < size) {
        if (!RandomBytes(pool.bytes, sizeof pool.bytes)) return false;
        pool.left = sizeof pool.bytes;
    }
    // Taken from the end, and wiped there once handed out.
    pool.left -= size;
    std::memcpy(buffer, pool.bytes + pool.left, size);
    std::memset(pool.bytes + pool.left, 0, size);
    return true;
}

uint64_t RandomUint64()
{
    uint64_t value = 0;
    RandomBytes(&value, sizeof value);
    return value;
}

std::string NewUuidText()
{
    unsigned char bytes[16] = {};
    RandomBytes(bytes, sizeof bytes);
    // The high digit becomes 4 (0xFF gives 0x4F); below, byte 8 starts with 8, 9, A or B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace platform
