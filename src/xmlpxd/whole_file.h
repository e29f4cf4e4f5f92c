// Whole-file reads and writes of the media-exchange and MIT functions.
#pragma once

#include <cstdint>

#include <cstdio>
#include <memory>

// A regular file opened once for a read of all its bytes, for a caller that
// sizes its buffer between the look and the read: one opening, where two
// calls of ReadFileToBuffer would open it twice.
class WholeFileReader {
public:
    explicit WholeFileReader(const char* path);
    // The file is a regular file of at most 4 GiB - 1 bytes and open.
    bool Opened() const { return file_ != nullptr; }
    uint32_t Size() const { return size_; }
    // Reads exactly `size` bytes, which must be the file's size when read.
    bool Read(void* buffer, uint32_t size);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    uint32_t size_ = 0;
};

// With a null buffer stores the file's size in `size` and gives true.
// Otherwise reads exactly `size` bytes, which must be the file's size: a
// smaller size is refused and a larger one finds the file too short.
bool ReadFileToBuffer(const char* path, void* buffer, uint32_t* size);

// Replaces the file by `size` bytes of `buffer`. True only when every byte
// was written; on failure the previous file is kept as it was (and no file
// is left where there was none).
bool WriteBufferToFile(const char* path, const void* buffer, uint32_t size);
