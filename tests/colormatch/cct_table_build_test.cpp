// The table step's work: the adjust table kept with the inputs it came
// from, the LUT files written from it, and the preview images remade only
// when their own inputs change.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "colormatch_fixtures.h"
#include "common/colourmatch/cct_table_build.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

// An engine that fills the table with a value of its own per run, or fails.
struct FakeEngine {
    // One code per run, taken from the front; with none left the run reports 0.
    std::deque<int> results;
    int runs = 0;
    // The returned function refers to this engine, so the engine must outlive the cache that holds
    // it. It fills the table even when it reports a failure, which lets the test notice a refused
    // table being handed out later.
    CctTableBuilder Builder()
    {
        return [this](const CC_GAMUT*, const CC_GAMUT*, const CCMatchOption*, const CCMatchAdjust*, CC_TBL* table) {
            ++runs;
            const int result = results.empty() ? 0 : results.front();
            if (!results.empty()) results.pop_front();
            // Each entry gets the run number, so a single entry tells which run a returned table
            // came from.
            for (uint32_t i = 0; i < table->count * 3; ++i) table->entries[i] = static_cast<uint16_t>(runs);
            return result;
        };
    }
};

// The steps build on one another: each is compared with the inputs of the step before, and the
// cache holds one table, not a history. Going back to the inputs of run 3 therefore costs a sixth
// run.
TEST(CctTableBuild, TableIsReusedOnlyForTheInputsItWasBuiltFrom)
{
    const cmtest::Gamut target(cmtest::SrgbList(9, 1.0f));
    const cmtest::Gamut device(cmtest::SrgbList(9, 0.6f));
    cmtest::Gamut otherDevice(cmtest::SrgbList(9, 0.6f));
    // One changed value in otherwise equal lists: the cache has to compare the contents of the
    // gamuts and not just their size.
    otherDevice.points[100] += 0.5f;
    FakeEngine engine;
    CctAdjustTableCache cache(engine.Builder());
    const std::array<int, 10> noFlags{};
    std::array<int, 10> keepBlack{};
    keepBlack[9] = 1;
    const CCMatchAdjust plain{};
    const CCMatchAdjust cyan{5, 0, 0, 0, 0};

    struct Step {
        const char* what;
        const cmtest::Gamut* device;
        const std::array<int, 10>* flags;
        const CCMatchAdjust* adjust;
        // The answer 101 still counts as success and is reported as 0, while 6 is a refusal and
        // comes back unchanged.
        int engineResult;  // what the engine answers if it runs
        int expectedCode;
        bool expectedRegenerated;
        int expectedRuns;
        uint16_t expectedValue;  // the run whose table comes back
    } steps[] = {
        {"first build", &device, &noFlags, &plain, 0, 0, true, 1, 1},
        {"nothing changed", &device, &noFlags, &plain, 0, 0, false, 1, 1},
        {"a value changed", &device, &noFlags, &cyan, 0, 0, true, 2, 2},
        {"a flag changed", &device, &keepBlack, &cyan, 101, 0, true, 3, 3},
        {"a gamut changed, engine refuses", &otherDevice, &keepBlack, &cyan, 6, 6, false, 4, 0},
        // The refused inputs must not be answered with the last table.
        {"same refused inputs again", &otherDevice, &keepBlack, &cyan, 0, 0, true, 5, 5},
        {"back to earlier inputs", &device, &keepBlack, &cyan, 0, 0, true, 6, 6},
    };
    for (const Step& step : steps) {
        // Replaced and not appended, because a step answered from the cache leaves its code
        // unused, and that code would otherwise go to the next run.
        engine.results = {step.engineResult};
        std::vector<uint16_t> table;
        bool regenerated = false;
        EXPECT_EQ(cache.CreateAdjustTable(target.record, step.device->record, *step.flags, *step.adjust, &table,
                                          &regenerated),
                  step.expectedCode)
            << step.what;
        EXPECT_EQ(engine.runs, step.expectedRuns) << step.what;
        // After a refusal only the code and the run count are checked; the table and the
        // regenerated flag carry no expectation.
        if (step.expectedCode != 0) continue;
        EXPECT_EQ(regenerated, step.expectedRegenerated) << step.what;
        ASSERT_EQ(table.size(), 4096u * 3) << step.what;
        EXPECT_EQ(table[7], step.expectedValue) << step.what;
    }
    // States 729 entries but has a null pointer for them; the call must answer 1.
    CC_GAMUT empty{729, {nullptr}};
    std::vector<uint16_t> table;
    bool regenerated = false;
    EXPECT_EQ(cache.CreateAdjustTable(empty, device.record, noFlags, plain, &table, &regenerated), 1);
}

// Purpose 0 (photo), quality 2 names B.lut and C.lut; purpose 2 names none.
constexpr uint32_t kPhotoMiddle = 0x0484AC00;

// Key value 7 leads to names 2 and 3, counted from 1, so to B.lut and C.lut. The unrelated key
// with value 9 sits between them and leads to A.lut, which must not be written for the photo
// condition.
std::filesystem::path WriteRadoda(const std::filesystem::path& folder)
{
    cmtest::Radoda r;
    r.keys = {{kPhotoMiddle | 0x11, 7}, {0x12345678, 9}};
    r.maps = {{7, 2}, {9, 1}, {7, 3}};
    r.names = {"A.lut", "B.lut", "C.lut"};
    const auto path = folder / "media.radoda";
    testsupport::WriteFile(path, r.Bytes());
    return path;
}

// Writes the same table for several print conditions, then goes through the ways it can fail: a
// file that cannot be opened, a condition without files, a missing radoda file and an empty folder
// path.
TEST(CctTableBuild, LutFilesForThePrintConditionAndTheirFailures)
{
    TempDir dir;
    const auto radoda = WriteRadoda(dir.Path());
    const std::vector<uint16_t> table(4096 * 3, 512);
    std::filesystem::create_directories(dir / "mini");

    // Qualities outside 0..4 stand for the middle one; priority 1 for photo.
    for (const auto& [priority, quality] : {std::pair{0, 5}, std::pair{1, -1}, std::pair{0, 2}}) {
        // Starts each pass with an empty folder, so files from the pass before cannot satisfy the
        // checks.
        std::filesystem::remove_all(dir / "mini");
        std::filesystem::create_directories(dir / "mini");
        EXPECT_EQ(WriteCctLutFiles(dir / "mini", radoda.string(), priority, quality, table), kCctTableSuccess);
        EXPECT_TRUE(std::filesystem::exists(dir / "mini" / "B.lut"));
        EXPECT_TRUE(std::filesystem::exists(dir / "mini" / "C.lut"));
        EXPECT_FALSE(std::filesystem::exists(dir / "mini" / "A.lut"));
    }
    // The table's 12288 entries of two bytes make 24576 bytes; the file is 124 bytes longer.
    EXPECT_EQ(std::filesystem::file_size(dir / "mini" / "B.lut"), 24700u);

    // The second file cannot be written: the first stays, the build fails.
    std::filesystem::remove_all(dir / "mini");
    // A directory in the place of the file makes opening it fail whatever rights the test runs
    // with.
    std::filesystem::create_directories(dir / "mini" / "C.lut");
    EXPECT_EQ(WriteCctLutFiles(dir / "mini", radoda.string(), 0, 2, table), kCctTableFailure);
    EXPECT_TRUE(std::filesystem::exists(dir / "mini" / "B.lut"));

    // No file for the condition registers nothing and says so.
    std::filesystem::remove_all(dir / "mini");
    std::filesystem::create_directories(dir / "mini");
    EXPECT_EQ(WriteCctLutFiles(dir / "mini", radoda.string(), 3, 2, table), kCctTableFailure);
    // Nothing may be created for an unknown condition, not even an empty file.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "mini"));
    EXPECT_EQ(WriteCctLutFiles(dir / "mini", (dir / "none.radoda").string(), 0, 2, table), kCctTableFailure);
    EXPECT_EQ(WriteCctLutFiles({}, radoda.string(), 0, 2, table), kCctTableFailure);
}

// Slot 0 is the source, 1 to 7 are the fill images numbered from 0, 8 is the delta image and 9 the
// resized copy. Only the last depends on the picture: it keeps the file name with its extension
// and drops the folder.
TEST(CctTableBuild, PreviewNamesFollowTheSource)
{
    const PreviewImagePaths paths = CctPreviewImagePaths("/tmp/t/previewImage", "/home/op/pictures/harbour.tif");
    EXPECT_EQ(paths.paths[0], "/tmp/t/previewImage/src_image.bmp");
    EXPECT_EQ(paths.paths[1], "/tmp/t/previewImage/fill_image_0.bmp");
    EXPECT_EQ(paths.paths[7], "/tmp/t/previewImage/fill_image_6.bmp");
    EXPECT_EQ(paths.paths[8], "/tmp/t/previewImage/delta_image.bmp");
    EXPECT_EQ(paths.paths[9], "/tmp/t/previewImage/resize_harbour.tif");
    // A name without a folder is used whole.
    EXPECT_EQ(CctPreviewImagePaths("/p", "plain.tif").paths[9], "/p/resize_plain.tif");
}

// The real binding, counting what it is asked to make.
class CountingWrapper : public gls_wrap::GlissorWrapper {
public:
    CountingWrapper() : GlissorWrapper(&generated) {}
    bool ConvertImageFile(const std::string& s, const std::string& d) override
    {
        // Counted before the real call, as in the two methods below, so an attempt that fails
        // counts too.
        ++originals;
        return GlissorWrapper::ConvertImageFile(s, d);
    }
    bool MakeOutFillImageFiles(const std::string& s, const CC_GAMUT& a, const CC_GAMUT& b, const std::string* d,
                               int n) override
    {
        ++fills;
        return GlissorWrapper::MakeOutFillImageFiles(s, a, b, d, n);
    }
    bool MakeOutDeltaImageFile(const std::string& s, const CC_GAMUT& a, const CC_GAMUT& b, const CC_TBL& t,
                               const std::string& d) override
    {
        ++deltas;
        return GlissorWrapper::MakeOutDeltaImageFile(s, a, b, t, d);
    }
    bool generated = false;
    int originals = 0;
    int fills = 0;
    int deltas = 0;
};

// Writes a 12 by 8 RGB picture: columns 0 to 5 are grey at 120, columns 6 to 11 pure red at the
// given strength. It returns nothing because ASSERT_NE can only be used in a void function.
void WritePicture(const std::filesystem::path& path, uint8_t red)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const uint32_t width = 12;
    const uint32_t height = 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Puts the whole picture into one strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<uint8_t> row(3 * width);
    for (uint32_t x = 0; x < width; ++x) {
        row[3 * x] = x < width / 2 ? 120 : red;
        row[3 * x + 1] = x < width / 2 ? 120 : 0;
        row[3 * x + 2] = x < width / 2 ? 120 : 0;
    }
    // All rows are the same, so one buffer serves each scanline.
    for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
    TIFFClose(tiff);
}

// Shows which input drives which result: the picture drives the converted original, picture and
// gamuts the fill images, and these together with the adjust table the delta image. The counts are
// totals, so a step that remakes nothing repeats the row before.
TEST(CctTableBuild, PreviewRemakesOnlyWhatAChangedInputTouches)
{
    TempDir dir;
    WritePicture(dir / "chart.tif", 255);
    WritePicture(dir / "other.tif", 250);
    const cmtest::Gamut target(cmtest::SrgbList(9, 1.0f));
    const cmtest::Gamut device(cmtest::SrgbList(9, 0.6f));
    cmtest::Gamut otherDevice(cmtest::SrgbList(9, 0.55f));
    CountingWrapper wrapper;
    // Both caches live through all the steps. They are separate, which is why another picture
    // remakes the images but leaves the engine at 2 runs.
    CctPreviewImageCache images;
    CctAdjustTableCache tables;

    CctPreviewRequest request;
    request.source = (dir / "chart.tif").string();
    // Made once from the first picture and not changed later, so the following pictures overwrite
    // the same files.
    request.paths = CctPreviewImagePaths(dir.Path(), request.source);
    request.target = &target.record;
    request.device = &device.record;

    struct Step {
        const char* what;
        std::function<void()> change;
        int originals, fills, deltas, engineRuns;  // totals after the step
    } steps[] = {
        {"first preview", [] {}, 1, 1, 1, 1},
        {"nothing changed", [] {}, 1, 1, 1, 1},
        {"an adjustment changed", [&] { request.adjust.brightness = 10; }, 1, 1, 2, 2},
        {"another picture", [&] { request.source = (dir / "other.tif").string(); }, 2, 2, 3, 2},
        {"a fill image deleted", [&] { std::filesystem::remove(request.paths.paths[4]); }, 2, 3, 3, 2},
        {"the picture rewritten in place",
         [&] {
             std::filesystem::remove(dir / "other.tif");
             WritePicture(dir / "other.tif", 200);
             // Moves the time five seconds ahead, so the rewritten file differs in its time stamp
             // even where the file system keeps coarse times.
             std::filesystem::last_write_time(dir / "other.tif",
                                              std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
         },
         3, 4, 4, 2},
        {"the device gamut changed", [&] { request.device = &otherDevice.record; }, 3, 5, 5, 3},
    };
    // The change is applied to the shared request before each run, so later steps keep the earlier
    // changes, such as the brightness of 10.
    for (const Step& step : steps) {
        step.change();
        std::string used;
        ASSERT_TRUE(GenerateCctPreviewImages(wrapper, images, tables, request, &used)) << step.what;
        EXPECT_EQ(used, request.source) << step.what;
        EXPECT_EQ(wrapper.originals, step.originals) << step.what;
        EXPECT_EQ(wrapper.fills, step.fills) << step.what;
        EXPECT_EQ(wrapper.deltas, step.deltas) << step.what;
        EXPECT_EQ(tables.EngineRuns(), step.engineRuns) << step.what;
    }
    for (const std::string& path : request.paths.paths) {
        // The resized copy is left out; the test does not require it to exist.
        if (path != request.paths.paths[9]) {
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
        }
    }

    // A picture that cannot be read leaves no preview files behind.
    std::ofstream(dir / "broken.tif") << "no picture";
    // The files of the last good preview are still on disk here, so their absence below proves
    // that a failed run removes them.
    request.source = (dir / "broken.tif").string();
    EXPECT_FALSE(GenerateCctPreviewImages(wrapper, images, tables, request));
    EXPECT_FALSE(std::filesystem::exists(request.paths.paths[0]));
    EXPECT_FALSE(std::filesystem::exists(request.paths.paths[8]));
}

}  // namespace
