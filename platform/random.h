#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Bytes from the system's cryptographic random source (getrandom).
bool RandomBytes(void* buffer, size_t size);
uint64_t RandomUint64();
// The same source for a few bytes at a time, drawn ahead in blocks so that
// a draw per request costs no system call; no byte is handed out twice,
// nor in both a process and a child it forks.
bool RandomBytesPooled(void* buffer, size_t size);

// A version-4 UUID as 36 characters, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx",
// upper case as Windows formats GUIDs.
std::string NewUuidText();

}  // namespace platform
