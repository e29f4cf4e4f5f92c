#include "sim/compressed_file_writer.h"

#include <algorithm>
#include <cstdint>

namespace demomedia {

std::string CompressedFileOf(std::string_view data)
{
    std::string file(4, '\0');
    const auto size = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>((size >> shift) & 0xFFu));
    // The reader takes a 16-bit flag word whenever its flags run out, before
    // the byte the flag announces; a set flag announces a literal. So each
    // run of up to 16 literals follows one word of set flags.
    for (size_t at = 0; at < data.size(); at += 16) {
        const size_t run = std::min<size_t>(16, data.size() - at);
        const uint16_t flags = static_cast<uint16_t>((1u << run) - 1u);
        file.push_back(static_cast<char>(flags & 0xFFu));
        file.push_back(static_cast<char>(flags >> 8));
        file.append(data.substr(at, run));
    }
    return file;
}

}  // namespace demomedia
