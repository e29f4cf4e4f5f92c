#pragma once

// The 512-byte header block: where its fields lie, how they are written and
// read, the checksum, and the extension area with the MiniPOP type and the
// remake info.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/tarlib/tar_archive.h"

namespace tarlib::header {

inline constexpr size_t kName = 0, kNameSize = 100;
inline constexpr size_t kMode = 100;
inline constexpr size_t kSize = 124, kSizeSize = 12;
inline constexpr size_t kMtime = 136, kMtimeSize = 12;
inline constexpr size_t kChksum = 148, kChksumSize = 8;
inline constexpr size_t kTypeflag = 156;
inline constexpr size_t kMagic = 257;
inline constexpr size_t kVersion = 263;
inline constexpr size_t kPrefix = 345, kPrefixSize = 155;
inline constexpr size_t kExtension = 346, kExtensionSize = 154;
// Remake info inside the extension area.
inline constexpr size_t kRemakeType = 346, kRemakeTypeSize = 12;
inline constexpr size_t kRemakeSize = 358, kRemakeSizeSize = 8;
inline constexpr size_t kRemakeVersion = 366, kRemakeVersionSize = 2;
inline constexpr uint64_t kMaxSortedSize = 99999999;

// Space, ( ) - . / : _, digits and ASCII letters.
bool IsTarCharacter(char c);

// 0; 1 empty; 3 longer than 99 characters; 2 a character outside the set.
int checkPath(std::string_view pathForHeader);
// 0; 9 longer than 154 characters; 8 a character outside the set.
int checkMinipopType(std::string_view type);
// Writes the type into the extension area; an empty type writes nothing.
int setMinipopType(std::string_view type, HeaderBlock& block);

// Fills a zeroed header for the entry: name, mode, size, mtime, type flag,
// magic, version, the type (when not empty) and the checksum.
int FormatHeader(const ArchiveInfo& entry, uint64_t size, std::string_view type, HeaderBlock& block);

// Sum of the header bytes as signed 8-bit values, the chksum bytes counted
// as zero.
long calcChksum(const HeaderBlock& block);
int setChkSum(HeaderBlock& block);
// 0; 10 the stored checksum differs; -1 none stored.
int checkTarFormat(const HeaderBlock& block);

bool IsZeroBlock(const HeaderBlock& block);

// The member name: the name field up to its first NUL, behind the ustar
// prefix and a '/' when the header uses the prefix (byte 345 not NUL, as
// other tar programs write long names).
std::string Name(const HeaderBlock& block);
// The extension area up to its first NUL; empty when the header uses the
// ustar prefix.
std::string ExtensionText(const HeaderBlock& block);
// The size field: octal digits followed by a NUL inside the field.
std::optional<uint64_t> Size(const HeaderBlock& block);
// The mtime field: octal digits followed by a NUL or space inside the field.
std::optional<int64_t> Mtime(const HeaderBlock& block);

// Type flags that expand as a file ('0', NUL, '7') or as a folder ('5').
bool IsFileOrFolderType(unsigned char typeflag);

// The member's data and padding up to the next block boundary.
inline uint64_t PaddedSize(uint64_t size)
{
    return (size + kBlockSize - 1) / kBlockSize * kBlockSize;
}

// The remake info (type cut to 12 characters, sorted size with its digits
// reversed, format version) written over the first header's extension
// area, with the checksum renewed.
int setRemakeInfo(uint64_t sortedSize, unsigned tarFormatVer, HeaderBlock& block);

}  // namespace tarlib::header
