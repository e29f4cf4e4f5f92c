// The media-quality parameters come from a printer as a series of MiniPOP
// blocks; each block's length and member headers are outside input. The
// walk over the blocks, as the reception does it, must stay inside the
// buffer (the fuzzer's buffer is exactly the input's size).
#include <cstddef>
#include <cstdint>

#include "src/quibmedia/media_quality_param.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t start = 0;
    uint32_t length = 0;
    while (start < size && mediaquality::ValidateMiniPopTarBlock(data + start, size - start, &length)) {
        if (length < 512 || length > size - start) __builtin_trap();
        start += length;
    }
    return 0;
}
