#pragma once

// Shared by the presenter's source files; not part of its interface.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/MifManagementLib/connect_identifier_info.h"  // kPopHeaderFileName, kCustomMediaArchivePrefix
#include "common/MifManagementLib/mif_management_lib.h"       // kMitMapFileName, kReferencePop…
#include "common/foundation/app_log.h"
#include "common/foundation/filesystem.h"  // JoinPath
#include "common/model/pop_header.h"

// The presenter's records carry the class name as their source.
#define PRESENTER_LOG(level, code, ...) \
    WriteAppLog((level), "CMediaPresenter.cpp", __LINE__, static_cast<unsigned>(code), nullptr, nullptr, __VA_ARGS__)

// Working files and folders below a presenter's media folder.
inline constexpr const char* kMediaFileFolderName = "mediaFile";
inline constexpr const char* kMediaArchiveExtension = ".tar";
// The printer's header as read before a send, which the send's job checks
// the printer still holds.
inline constexpr const char* kBasePopHeaderFileName = "printer_pop_header.xml";

// The 16-bit wrapping sum of the file's bytes. 0, or 11 when the file
// cannot be opened or read to its end.
uint32_t SumArchiveBytes(const std::string& archivePath, uint16_t& sum);

// Deletes every file below the folder (sub-folders stay); false at the first
// file that cannot be deleted.
bool DeleteFilesBelow(const std::string& folder);

// The folder, created when missing; false when it cannot be had.
bool EnsureFolder(const std::string& folder);

// The name of a media's MiniPOP archive, "miniPOP_" + the key without its
// prefix + ".tar". False for a key without the prefix or one whose name
// would be anything but one plain file-name component.
bool MediaArchiveName(const std::string& mediaKey, std::string& name);

// `path` below `folder` without the folder and its separator; the whole
// path when it does not lie below the folder.
std::string PathBelow(const std::string& path, const std::string& folder);

// The kind of a file of an expanded MiniPOP, told by a fragment of its path
// below the expanded folder (never by the folder's own path, which may hold
// any of the fragments). The fragments are tested in this order.
enum class MiniPopFileKind { Mit, Hmi1, Hmi2, Hmi3, Hmn, Lut, Radoda, Icc, Other };
MiniPopFileKind MiniPopFileKindOf(std::string_view relative);

// The files of an expanded MiniPOP folder by kind.
struct MiniPopFiles {
    std::string mit;
    std::string hmi1;
    std::string hmi2;
    std::string hmi3;
    std::string hmn;
    std::string radoda;
    std::vector<std::string> luts;
    std::vector<std::string> iccs;
    std::vector<std::string> others;

    // Files the path below the expanded folder; a later file of a single
    // kind replaces an earlier one.
    void Classify(const std::string& path, std::string_view relative);

    // The HMI file the media's values are read from: the first, else the second.
    const std::string& Hmi() const { return hmi1.empty() ? hmi2 : hmi1; }
};

// Deletes the file when it is there; false when it stays.
bool RemoveOldFile(const std::string& path);

// The bytes of a file into `bytes`; false when it cannot be read.
bool ReadBytes(const std::string& path, std::string& bytes);
// The bytes as the whole file; false when they cannot be written.
bool WriteBytes(const std::string& path, const std::string& bytes);

// True when the two headers describe the same media database: the same
// database time, order, hidden flags and checksums.
bool SameMediaDatabase(const CPopHeader& a, const CPopHeader& b);

// The header's media table under another file path: the store keeps its
// header's file, wherever the printer's was read into.
CPopHeader WithHeaderPath(const CPopHeader& header, const std::string& path);

class CPrinterConnector;
class CPrinterMediaQueries;

// Whether the printer takes media now: 0; 21 when it cannot be asked; 10
// when it is not ready.
int32_t SendReadiness(CPrinterMediaQueries& printer);

// The result of a step that was not confirmed: one that found the printer's
// database changed since its header was made (another host's change) says
// so (16), whatever else its confirmation found.
int32_t Refusal(int32_t sendStatus, int32_t confirmed);

// Receives the printer's POP header into `path` (an old file deleted first)
// and reads it: 0, 54 when the old file stays, 14 when the receive fails,
// 11 when the file cannot be read.
int32_t ReadBackPrinterPopHeader(CPrinterConnector& connector, const std::string& path, CPopHeader& out);
