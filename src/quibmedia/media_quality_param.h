// The media-quality parameters a printer hands out for all its media at
// once: a series of MiniPOP blocks, each the front part of a sorted MiniPOP
// archive (the miniPOP_ folder header with the remake info, then MIT, HMI1
// to HMI3 and HMN with their data), without zero blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediaquality {

// Name of the archive the received data becomes for its expansion.
inline constexpr const char* kArchiveName = "mediaQualityParamData.tar";
// The remake info ends here: a block must hold at least this much.
inline constexpr size_t kMinimumBlockBytes = 368;

// Checks the block at `block` (of which `available` bytes may be read) and
// gives its length, read from the remake info. Valid when the format
// version is not 0, the member headers from byte 512 on lead exactly to the
// length, one member's name holds "HMN", and the whole block lies within
// the available bytes. Nothing outside [block, block + available) is read.
bool ValidateMiniPopTarBlock(const uint8_t* block, size_t available, uint32_t* length);

}  // namespace mediaquality
