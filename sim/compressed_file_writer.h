#pragma once

// Writes data in the program's compressed file form (the reference POP
// member of media packages; common/foundation/compressed_file.h reads it):
// four unused bytes, the data's size big-endian, then the LZ stream.

#include <string>
#include <string_view>

namespace demomedia {

// The whole compressed file of `data`. Every byte goes into the stream as a
// literal: the reader needs nothing more, and the files it is made for are
// small.
std::string CompressedFileOf(std::string_view data);

}  // namespace demomedia
