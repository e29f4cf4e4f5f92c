#pragma once

// The job configuration file: its records and the reader that fills them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "src/ulvogen/gen_diagnostics.h"

namespace ulvogen {

// Paths are kept in texts of this size (a 260-unit Windows path here).
constexpr size_t kPathCapacity = 4096;
// Lines of configuration files and templates keep at most this many bytes.
constexpr size_t kLineCapacity = 1024;
constexpr size_t kMaxOverridePairs = 128;

enum ImageFileKey : int {
    kFileCMYK, kFileK, kFileC, kFileM, kFileY, kFilec, kFilem, kFileRGB, kFileGy,
    kFilePgy, kFileR, kFileG, kFileB, kFilePBK, kFileMBK, kFileCO, kFileCO2,
    kImageFileCount
};

enum DepthKey : int {
    kDepthK, kDepthC, kDepthM, kDepthY, kDepthc, kDepthm, kDepthR, kDepthG, kDepthB,
    kDepthGy, kDepthPgy, kDepthPBK, kDepthMBK, kDepthCO, kDepthCO2,
    kDepthCount
};

// There is no level table for G.
enum IndexLevelKey : int {
    kLevelK, kLevelC, kLevelM, kLevelY, kLevelc, kLevelm, kLevelR, kLevelB, kLevelGy,
    kLevelPgy, kLevelPBK, kLevelMBK, kLevelCO, kLevelCO2,
    kIndexLevelCount
};

extern const char* const kImageFileKeys[kImageFileCount];
extern const char* const kPixelDepthKeys[kDepthCount];
extern const char* const kIndexLevelKeys[kIndexLevelCount];

// Maps an 8-bit sample to a level.
using LevelTable = std::array<uint8_t, 256>;

// The table an "IndexLevel" value selects (2, 3, 4, 5, 6, 16); nullptr for
// any other value.
const LevelTable* IndexLevelTable(int value);
const LevelTable* IdentityLevelTable();
// Gray rows that need no table: background 0xFF and no inversion.
const LevelTable* NoTableMarker();

struct ImageSection {
    int32_t writerMode = -1;
    int32_t startX = -1, startY = -1;
    int32_t startXSign = 0, startYSign = 0;
    int32_t yOffset = -1, yOffsetSign = -1;
    int32_t yOffsetCBefore = -1, yOffsetCBeforeSign = -1;
    int32_t yOffsetCAfter = -1, yOffsetCAfterSign = -1;
    std::array<std::string, kImageFileCount> imageFiles;
    int32_t colorSpace = -1;
    int32_t compressionMode = -1;
    int32_t numOfPlanes = -1;
    std::array<int32_t, kDepthCount> pixelDepths;
    std::array<const LevelTable*, kIndexLevelCount> indexLevels{};
    bool sameAsFirst = false;

    ImageSection() { pixelDepths.fill(-1); }
};

enum TemplateType : int {
    kStartJob, kSetJobConfiguration, kSetConfiguration, kVendorCmd, kSendData, kEndJob,
    kTemplateCount
};

struct GenJobConfig {
    std::string cfgFolder;
    std::vector<ImageSection> images;
    std::string outFilePath;
    std::vector<std::string> tableFiles;
    int32_t splitDataSize = -1;
    std::string sendDataFile;
    std::array<std::string, kTemplateCount> templates;
    int32_t resolutionH = -1, resolutionV = -1, printableWidth = -1;
};

// One "[ULVO]" line that overrides an element value of the job documents.
struct OverridePair {
    std::string key;
    std::string value;
};

// Value names accepted for "ColorSpace" and "CompressionMode".
struct SGRasterValueName {
    const char* name;
    int32_t value;
};
extern const SGRasterValueName SGRasterValueNames[13];

// Reads and checks the configuration file `fullPath`. `defaultOutPath` is
// the job file name used when the file's sections call for it. Fills
// `config` (whose cfgFolder the caller has set), appends the override pairs
// and sets `vendorCmdGiven`. Raises the reader's result codes.
void parseParameter(const std::string& fullPath, const std::string& defaultOutPath,
                    GenJobConfig& config, std::vector<OverridePair>& overrides,
                    bool& vendorCmdGiven, const GenDiagnostics& diag);

// Backslashes become slashes: configuration files may use either.
std::string NormaliseSeparators(const std::string& path);

}  // namespace ulvogen
