// Compressed files arrive inside downloaded media packages: the header's
// size and every code of the stream are outside input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/foundation/compressed_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    // Large declared sizes are decoded into a smaller output so that each
    // run stays quick; the bounds are the same.
    constexpr uint32_t kRunLimit = 1u << 16;
    const uint32_t declared = size < 8 ? 0
                                       : static_cast<uint32_t>(data[4]) << 24 | static_cast<uint32_t>(data[5]) << 16 |
                                             static_cast<uint32_t>(data[6]) << 8 | data[7];
    if (declared <= kRunLimit) {
        std::vector<uint8_t> out;
        if (ExpandCompressedData(file, out) && out.size() != declared) __builtin_trap();
    } else {
        std::vector<uint8_t> out(kRunLimit, 0);
        (void)DecompressLz(file.subspan(8), out);
    }
    return 0;
}
