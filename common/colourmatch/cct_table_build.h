#pragma once

// The table step's work without its page: the adjust table built from the
// two gamuts, the option flags and the five adjustments (kept with exactly
// the inputs it was built from, so an unchanged request reuses it and any
// changed input builds anew), the LUT files written from it, and the
// preview images, each remade only when one of its own inputs changed.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ccmatch/ccmatch.h"
#include "common/colourmatch/cct_preview.h"
#include "common/colourmatch/glissor_wrapper.h"

// Result codes of the step's long operations.
inline constexpr int kCctTableSuccess = 498;
inline constexpr int kCctTableRefused = 389;
inline constexpr int kCctTableFailure = 839;
inline constexpr int kCctTableCancelled = 209;

inline constexpr int kCctTableEntries = 4096;

using CctTableBuilder = std::function<int(const CC_GAMUT*, const CC_GAMUT*, const CCMatchOption*,
                                          const CCMatchAdjust*, CC_TBL*)>;

// The option page's ten flags in the engine's order.
CCMatchOption CctOptionBlock(const std::array<int, 10>& flags);

class CctAdjustTableCache {
public:
    explicit CctAdjustTableCache(CctTableBuilder builder = CCMatch_CreateColorMatchingAdjustTBL);

    // 0 with the table (4096 RGB triples) in `table`; 1 for a gamut without
    // points or a null output; otherwise the engine's failure code (the
    // engine's quality warning 101 counts as success). `regenerated` tells
    // whether the engine ran for this call.
    int CreateAdjustTable(const CC_GAMUT& target, const CC_GAMUT& device, const std::array<int, 10>& flags,
                          const CCMatchAdjust& adjust, std::vector<uint16_t>* table, bool* regenerated);
    int EngineRuns() const { return engineRuns_; }

private:
    struct Key {
        std::vector<float> target;
        std::vector<float> device;
        std::array<int, 10> flags;
        std::array<int32_t, 5> adjust;
        bool operator==(const Key&) const = default;
    };
    CctTableBuilder builder_;
    std::optional<Key> key_;
    std::vector<uint16_t> table_;
    int engineRuns_ = 0;
};

// Writes the table into every LUT file the RADODA file names for the
// print condition, in the media's folder. The quality index is the selected
// quality when it is 0 to 4, else 2; the purpose column 0 for priority 0, 1
// for 2, 2 for 3, else 0. 498 when every file was written; 839 when the
// RADODA file names none (nothing would carry the table), cannot be read,
// or a file cannot be written (the files written before it stay).
int WriteCctLutFiles(const std::filesystem::path& miniPopFolder, const std::string& radodaPath, int priority,
                     int selectedQuality, const std::vector<uint16_t>& table);
int CctQualityIndex(int selectedQuality);
int CctPurposeColumn(int priority);

// The ten preview file names in `folder`, the scaled-down copy named after
// the source's file name.
PreviewImagePaths CctPreviewImagePaths(const std::filesystem::path& folder, const std::string& sourcePath);

// The preview images of one table step, each kept while its inputs stay
// the same: the original by its source (path, size and time of the file),
// the fill images by source and both gamuts, the difference image by
// source, gamuts and table.
class CctPreviewImageCache {
public:
    bool CreateOriginalImage(gls_wrap::GlissorWrapper& wrapper, const std::string& source, const std::string& output);
    bool CreateFillImages(gls_wrap::GlissorWrapper& wrapper, const std::string& source, const CC_GAMUT& target,
                          const CC_GAMUT& device, const std::string* outputs, int count);
    bool CreateDeltaImage(gls_wrap::GlissorWrapper& wrapper, const std::string& source, const CC_GAMUT& target,
                          const CC_GAMUT& device, const std::vector<uint16_t>& table, const std::string& output);
    // Forgets every image, after the files were deleted.
    void Forget();

private:
    struct Source {
        std::string path;
        uintmax_t size = 0;
        std::filesystem::file_time_type time;
        bool operator==(const Source&) const = default;
    };
    struct FillKey {
        Source source;
        std::vector<float> target;
        std::vector<float> device;
        bool operator==(const FillKey&) const = default;
    };
    struct DeltaKey {
        FillKey fill;
        std::vector<uint16_t> table;
        bool operator==(const DeltaKey&) const = default;
    };
    static std::optional<Source> StampOf(const std::string& path);

    std::optional<Source> original_;
    std::optional<FillKey> fill_;
    std::optional<DeltaKey> delta_;
};

// What one preview needs.
struct CctPreviewRequest {
    std::string source;
    PreviewImagePaths paths;
    const CC_GAMUT* target = nullptr;
    const CC_GAMUT* device = nullptr;
    std::array<int, 10> flags{};
    CCMatchAdjust adjust{};
};

// Makes the preview files: the source scaled down first when it is over the
// pixel limit (a failed scale-down goes on with the source), then the
// original, the fill images, the table and the difference image. A failed
// image deletes the files of this preview; a failed table leaves them.
// `sourceUsed` gets the picture the images were made from.
bool GenerateCctPreviewImages(gls_wrap::GlissorWrapper& wrapper, CctPreviewImageCache& images,
                              CctAdjustTableCache& tables, const CctPreviewRequest& request,
                              std::string* sourceUsed = nullptr);
