#pragma once

// The media library's tar code. Archives are ustar with these choices: the
// ustar prefix stays empty and the 154 bytes behind its first byte form an
// extension area, which holds the MiniPOP type in the first header of a new
// archive and the remake info in the first header of a rewritten one;
// checksums add header bytes as signed values; folders are written with type
// flag '0', a folder mode and a name ending in '/', and are recognised by
// that trailing '/'.
//
// Paths are UTF-8 with '/' as separator. Every operation opens and closes
// its own files and logs its failures through the logging client.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarlib {

inline constexpr size_t kBlockSize = 512;
// Every copy of member data goes through one buffer of this size.
inline constexpr size_t kCopyBufferSize = 65536;
inline constexpr size_t kMaxNameLength = 99;
// Longest MiniPOP type that checkMinipopType lets through; the extension
// area holds one character less with its NUL.
inline constexpr size_t kMaxTypeCheckLength = 154;
inline constexpr uint64_t kFileSizeLimit = uint64_t{1} << 33;  // exclusive

using HeaderBlock = std::array<unsigned char, kBlockSize>;

// Results of the operations.
enum TarResult : int {
    kTarOk = 0,
    kTarEmptyParameter = 1,
    kTarInvalidPathCharacter = 2,
    kTarNameTooLong = 3,
    kTarNotFound = 4,
    kTarAccessDenied = 5,
    kTarEmptyFolder = 6,
    kTarFileTooLarge = 7,
    kTarInvalidTypeCharacter = 8,
    kTarTypeTooLong = 9,
    kTarChecksumMismatch = 10,
    kTarCannotCreate = 11,  // also: a member that may not be expanded
    kTarNotAFolder = 12,
    kTarFileSystemError = 255,
    kTarFailure = -1,
};

// One entry to archive or one member read back.
struct ArchiveInfo {
    std::string fullpath;       // in the file system
    std::string pathForHeader;  // member name; folders end with '/'
    int64_t lastWriteTime = 0;  // seconds since 1970, UTC
    bool isDirectory = false;
    // What the listing found, so that archiving looks each file up once.
    bool isRegularFile = false;
    uint64_t fileSize = 0;
};

struct TargetFileInfo {
    ArchiveInfo archiveInfo;
    HeaderBlock header{};
    uint64_t size = 0;        // member data bytes (without padding)
    uint64_t dataOffset = 0;  // where the data starts in the archive read
};
using TargetFileInfoList = std::vector<TargetFileInfo>;

// A member of an expanded archive: its name and the text of its extension
// area (empty in all headers but those that carry a type or remake info).
struct ExpandedMember {
    std::string name;
    std::string extension;
};

// Writes a new archive of the target paths (files, and folders with all
// their content in name order), the type going into the first header.
int archiveTarFile(const std::string& tarFilePath, const std::vector<std::string>& targetPaths,
                   const std::string& minipopType);

// Checks the whole archive, then expands it below directoryPath. Archives
// come from printers and downloaded packages, so before anything is written
// every member must have a safe name (IsSafeMemberName), be a file or a
// folder (no link, device or extended header), and carry a readable time;
// nothing is written outside directoryPath, not even through a link that
// already lies in it. A file that exists is replaced. `list`, when given,
// receives per member its name and extension text.
int expandTarFile(const std::string& tarFilePath, const std::string& directoryPath,
                  std::vector<ExpandedMember>* list = nullptr);

// The text of the first header's extension area.
int getMinipopType(const std::string& tarFilePath, std::string* minipopType);
// The same for an archive's bytes held in memory (at least its first header).
int getMinipopTypeFromMemory(const void* archive, size_t size, std::string* minipopType);

// The member names in archive order, folders with their trailing '/'.
int getArchivedPathList(const std::string& tarFilePath, std::vector<std::string>* names);

// Rewrites the archive with its members sorted by the patterns and the
// remake info in the first header. The destination is replaced atomically,
// so it may be the source.
int remakeTarFile(const std::string& sourcePath, const std::string& destPath,
                  const std::vector<std::string>& patterns, unsigned tarFormatVer);

// True for a member name that may be expanded: relative, no "..", no
// backslash, no drive letter, no NUL, and naming something below the target
// (a folder name made of "." components only names the target itself).
bool IsSafeMemberName(std::string_view name, bool isDirectory);

// The text behind the last '/', a trailing '/' ignored.
std::string GetLastPathElement(std::string_view path);

}  // namespace tarlib
