// The printer's POP header as the media library keeps it: the answer to a
// header query saved as an XML file, and two such files compared.
#pragma once

#include <cstdint>

namespace popheader {

// Writes the answer document of a header query (its XML text) to
// `outPath`. 0; 1 the XML library cannot be bound; 8 the text is no
// document; 3001 the file cannot be written.
uint32_t SaveAnswer(const char* xml, uint32_t size, const char* outPath);

// True when the answer's text is the one saved last and the file at `path`
// holds the bytes it was saved as: the file then holds the same header.
// False says nothing either way.
bool SavesAs(const char* xml, uint32_t size, const char* path);

// Result of SameHeader for two headers that differ.
inline constexpr uint32_t kHeaderChanged = 44;

// 0 when both files hold the same media database: format version, product,
// room, database time and every media with its flag and checksum, in order;
// 44 when they differ; 1 when either cannot be read. Files of the same
// bytes are the same without being read as headers.
uint32_t SameHeader(const char* first, const char* second);

}  // namespace popheader
