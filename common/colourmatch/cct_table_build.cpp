/*
 * Builds the colour-adjustment table, writes it into the media folder as LUT files, and makes the
 * preview pictures that show its effect. The table cache runs the engine when gamuts, flags or
 * adjustments differ from those of the table it holds; the image cache does the same for pictures,
 * keyed on the source file's stamp. A preview request goes through both: source scaled down if too
 * large, original, fill images, table, then the delta image, which needs the table. Writing the
 * LUT files is a separate path that takes a finished table and uses neither cache.
 */
#include "common/colourmatch/cct_table_build.h"

#include <cstring>
#include <system_error>

#include "common/foundation/app_log.h"
#include "platform/folders.h"

#define STEP4_LOG(code, ...)                                                                                      \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep4Presenter", __LINE__, static_cast<unsigned>(code), nullptr, \
                nullptr, __VA_ARGS__)

namespace fs = std::filesystem;

namespace {

// Copies the points, three floats each, so a cache key stays valid when the caller's gamut changes
// or goes away. A count of 2 gives 6 floats, and a null pointer gives an empty vector.
std::vector<float> PointsOf(const CC_GAMUT& gamut)
{
    if (gamut.points == nullptr) return {};
    return std::vector<float>(gamut.points, gamut.points + static_cast<size_t>(gamut.count) * 3);
}

// The error_code overload makes a file system error count as "not there" instead of throwing.
bool FileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

}  // namespace

// The flags are passed by position, so their order must match the field order of CCMatchOption.
CCMatchOption CctOptionBlock(const std::array<int, 10>& f)
{
    return CCMatchOption{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]};
}

CctAdjustTableCache::CctAdjustTableCache(CctTableBuilder builder) : builder_(std::move(builder)) {}

// Returns 0 for a cached or newly built table, 1 for a null argument, otherwise the engine's own
// code. On failure neither output is written, and the table cached earlier stays valid for its own
// key.
int CctAdjustTableCache::CreateAdjustTable(const CC_GAMUT& target, const CC_GAMUT& device,
                                           const std::array<int, 10>& flags, const CCMatchAdjust& adjust,
                                           std::vector<uint16_t>* table, bool* regenerated)
{
    if (target.points == nullptr) {
        STEP4_LOG(0, "targetGamut.lpGamutData is NULL.");
        return 1;
    }
    if (device.points == nullptr) {
        STEP4_LOG(0, "deviceGamut.lpGamutData is NULL.");
        return 1;
    }
    if (table == nullptr) {
        STEP4_LOG(0, "pZendanTBL is NULL.");
        return 1;
    }
    if (regenerated == nullptr) {
        STEP4_LOG(0, "pRegeneratedZendanTBL is NULL.");
        return 1;
    }
    // Whatever influences the engine's result has to be in this key; an input left out would let
    // an old table answer for a changed setting.
    Key key{PointsOf(target), PointsOf(device), flags,
            {adjust.cyan, adjust.magenta, adjust.yellow, adjust.contrast, adjust.brightness}};
    // The table is kept together with the inputs it came from and with
    // nothing else, so a failed or interrupted build can never leave a
    // table that answers for inputs it was not built from.
    if (key_ && *key_ == key) {
        *table = table_;
        *regenerated = false;
        return 0;
    }
    // The engine fills a local buffer of three 16-bit values per entry, so a refused build touches
    // neither the cache nor the caller's table.
    std::vector<uint16_t> built(static_cast<size_t>(kCctTableEntries) * 3, 0);
    CC_TBL record{static_cast<uint32_t>(kCctTableEntries), built.data()};
    const CCMatchOption option = CctOptionBlock(flags);
    ++engineRuns_;
    const int code = builder_(&target, &device, &option, &adjust, &record);
    // A quality warning still yields a usable table, so it is cached and reported as 0 like a full
    // success.
    if (code != CCMATCH_OK && code != CCMATCH_QUALITY_WARNING) {
        STEP4_LOG(code, "fail CCMatch_CreateColorMatchingAdjustTBL");
        return code;
    }
    key_ = std::move(key);
    // Copied here because the next line moves the buffer away.
    table_ = built;
    *table = std::move(built);
    *regenerated = true;
    return 0;
}

// Values outside 0 to 4 fall back to 2, so both -1 and 7 give 2.
int CctQualityIndex(int selectedQuality)
{
    return selectedQuality >= 0 && selectedQuality <= 4 ? selectedQuality : 2;
}

int CctPurposeColumn(int priority)
{
    switch (priority) {
    case 2: return 1;
    case 3: return 2;
    default: return 0;
    }
}

// All checks come before the first write, and each failure is logged or returned as
// kCctTableFailure, whatever the inner code was.
int WriteCctLutFiles(const fs::path& miniPopFolder, const std::string& radodaPath, int priority, int selectedQuality,
                     const std::vector<uint16_t>& table)
{
    if (miniPopFolder.empty()) {
        STEP4_LOG(0, "fail GetMiniPOPDirPath");
        return kCctTableFailure;
    }
    if (radodaPath.empty()) {
        STEP4_LOG(0, "fail GetRADODAFilePath");
        return kCctTableFailure;
    }
    std::vector<std::string> names;
    // The print condition is reduced to a column and an index first: priority 3 with quality 9
    // looks up column 2, index 2.
    if (const int result =
            PullLutFileNameFrom_RADODA(radodaPath, CctPurposeColumn(priority), CctQualityIndex(selectedQuality), &names);
        result != 0) {
        STEP4_LOG(result, "fail PullLutFileNameFrom_RADODA");
        return kCctTableFailure;
    }
    // An entry without a file would register nothing while the media is
    // then taken as colour-matched.
    if (names.empty()) {
        STEP4_LOG(0, "fail PullLutFileNameFrom_RADODA: no LUT file for the print condition");
        return kCctTableFailure;
    }
    // The record below announces kCctTableEntries entries, so a shorter table would be read past
    // its end.
    if (table.size() != static_cast<size_t>(kCctTableEntries) * 3) return kCctTableFailure;
    // Every name is checked before the first file is written: a bad name
    // never leaves the table written for part of the print condition.
    for (const std::string& name : names) {
        // The names come from the RADODA file, and joining an absolute path would replace the
        // folder altogether.
        if (!platform::IsPlainFileName(name)) {
            STEP4_LOG(0, "fail PathCombine");
            return kCctTableFailure;
        }
    }
    CC_TBL record{static_cast<uint32_t>(kCctTableEntries), const_cast<uint16_t*>(table.data())};
    for (const std::string& name : names) {
        if (const int result = WriteLutFile((miniPopFolder / name).string(), &record); result != 0) {
            STEP4_LOG(result, "fail WriteLutFile");
            return kCctTableFailure;
        }
    }
    return kCctTableSuccess;
}

// The slots are fixed: 0 the original, 1 to 7 the fill images, 8 the delta image, 9 the
// scaled-down source. GenerateCctPreviewImages uses the same numbers.
PreviewImagePaths CctPreviewImagePaths(const fs::path& folder, const std::string& sourcePath)
{
    PreviewImagePaths paths;
    paths.paths[0] = (folder / "src_image.bmp").string();
    for (int i = 0; i < 7; ++i) paths.paths[1 + static_cast<size_t>(i)] = (folder / ("fill_image_" + std::to_string(i) + ".bmp")).string();
    paths.paths[8] = (folder / "delta_image.bmp").string();
    // Keeps what follows the last slash, so "/a/b/photo.tif" becomes "resize_photo.tif"; a path
    // without a slash is used whole.
    const size_t slash = sourcePath.find_last_of('/');
    paths.paths[9] = (folder / ("resize_" + (slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1)))).string();
    return paths;
}

// ---- preview images ------------------------------------------------------------------

std::optional<CctPreviewImageCache::Source> CctPreviewImageCache::StampOf(const std::string& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    // Size and write time join the path, so a picture edited under the same name counts as a new
    // source.
    Source source{path, fs::file_size(path, error), fs::last_write_time(path, error)};
    if (error) return std::nullopt;
    return source;
}

bool CctPreviewImageCache::CreateOriginalImage(gls_wrap::GlissorWrapper& wrapper, const std::string& source,
                                               const std::string& output)
{
    const auto stamp = StampOf(source);
    if (!stamp) {
        STEP4_LOG(0, "[%s] is a non-existent file path.", source.c_str());
        return false;
    }
    if (original_ == stamp && FileExists(output)) return true;
    // The stamp is dropped before the old file is deleted, so a failed conversion leaves nothing
    // cached and the next call converts again.
    original_.reset();
    wrapper.DeleteImageFile(output);
    if (!wrapper.ConvertImageFile(source, output)) {
        STEP4_LOG(0, "fail create originalImage.");
        return false;
    }
    original_ = stamp;
    return true;
}

bool CctPreviewImageCache::CreateFillImages(gls_wrap::GlissorWrapper& wrapper, const std::string& source,
                                            const CC_GAMUT& target, const CC_GAMUT& device,
                                            const std::string* outputs, int count)
{
    const auto stamp = StampOf(source);
    if (!stamp) {
        STEP4_LOG(0, "[%s] is a non-existent file path.", source.c_str());
        return false;
    }
    FillKey key{*stamp, PointsOf(target), PointsOf(device)};
    // One missing file is enough to have the whole set made again, since a single wrapper call
    // produces them all.
    bool allThere = outputs != nullptr && count > 0;
    for (int i = 0; allThere && i < count; ++i) allThere = FileExists(outputs[i]);
    if (fill_ == key && allThere) return true;
    fill_.reset();
    for (int i = 0; outputs != nullptr && i < count; ++i) wrapper.DeleteImageFile(outputs[i]);
    if (!wrapper.MakeOutFillImageFiles(source, target, device, outputs, count)) {
        STEP4_LOG(0, "fail create fillImage.");
        return false;
    }
    fill_ = std::move(key);
    return true;
}

bool CctPreviewImageCache::CreateDeltaImage(gls_wrap::GlissorWrapper& wrapper, const std::string& source,
                                            const CC_GAMUT& target, const CC_GAMUT& device,
                                            const std::vector<uint16_t>& table, const std::string& output)
{
    const auto stamp = StampOf(source);
    if (!stamp) {
        STEP4_LOG(0, "[%s] is a non-existent file path.", source.c_str());
        return false;
    }
    // With the table in the key, a changed option renews the delta image while the original and
    // fill images can be reused.
    DeltaKey key{{*stamp, PointsOf(target), PointsOf(device)}, table};
    if (delta_ == key && FileExists(output)) return true;
    delta_.reset();
    wrapper.DeleteImageFile(output);
    CC_TBL record{static_cast<uint32_t>(table.size() / 3), const_cast<uint16_t*>(table.data())};
    if (table.empty() || !wrapper.MakeOutDeltaImageFile(source, target, device, record, output)) {
        STEP4_LOG(0, "fail create deltaImage.");
        return false;
    }
    delta_ = std::move(key);
    return true;
}

// Clears the keys and leaves the files alone; the next request then rebuilds each picture.
void CctPreviewImageCache::Forget()
{
    original_.reset();
    fill_.reset();
    delta_.reset();
}

bool GenerateCctPreviewImages(gls_wrap::GlissorWrapper& wrapper, CctPreviewImageCache& images,
                              CctAdjustTableCache& tables, const CctPreviewRequest& request, std::string* sourceUsed)
{
    if (request.target == nullptr || request.device == nullptr) return false;
    std::string source = request.source;
    const PreviewImagePaths& paths = request.paths;
    if (wrapper.IsOverPixelLimit(source)) {
        // On success every later step works from the smaller copy. On failure the full-size source
        // is used after a warning.
        if (wrapper.ScaleDownImageFile(source, paths.paths[9])) {
            source = paths.paths[9];
        } else {
            WriteAppLog(APP_LOG_WARNING, "EditCustomCctStep4Presenter", __LINE__, 0, nullptr, nullptr,
                        "[%s] Image scale down failed.", source.c_str());
        }
    }
    // Files and keys are dropped together, so no key outlives the pictures it describes.
    const auto cleanUp = [&] {
        wrapper.DeleteImageFiles(paths);
        images.Forget();
    };
    if (!images.CreateOriginalImage(wrapper, source, paths.paths[0])) {
        cleanUp();
        return false;
    }
    if (!images.CreateFillImages(wrapper, source, *request.target, *request.device, &paths.paths[1], 7)) {
        cleanUp();
        return false;
    }
    std::vector<uint16_t> table;
    bool regenerated = false;
    // A refused table returns without cleanUp, so the original and fill images already made can
    // serve the next attempt.
    if (const int code =
            tables.CreateAdjustTable(*request.target, *request.device, request.flags, request.adjust, &table, &regenerated);
        code != 0 || table.empty()) {
        STEP4_LOG(code, "fail create zendanTBL.");
        return false;
    }
    if (!images.CreateDeltaImage(wrapper, source, *request.target, *request.device, table, paths.paths[8])) {
        cleanUp();
        return false;
    }
    // Set on success alone; it names the scaled-down copy when one was used.
    if (sourceUsed != nullptr) *sourceUsed = source;
    return true;
}
