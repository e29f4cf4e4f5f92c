// Whole-file reads and writes of the media-exchange and MIT functions.
#pragma once

#include <cstdint>

// With a null buffer stores the file's size in `size` and gives true.
// Otherwise reads exactly `size` bytes, which must be the file's size: a
// smaller size is refused and a larger one finds the file too short.
bool ReadFileToBuffer(const char* path, void* buffer, uint32_t* size);

// Replaces the file by `size` bytes of `buffer`. True only when every byte
// was written; on failure the previous file is kept as it was (and no file
// is left where there was none).
bool WriteBufferToFile(const char* path, const void* buffer, uint32_t size);
