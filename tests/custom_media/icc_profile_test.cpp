// ICC profiles of a custom media: the file check as a table (names, sizes
// at the archive budget, real profiles made with lcms2), and the import on
// the demo printer's media: the budget it predicts against the archive
// rebuilt afterwards (GNU tar as oracle), replaced profiles, and a failed
// import that leaves the media as it was.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <set>

#include "common/custom_media/custom_media_queries.h"
#include "common/foundation/app_log.h"
#include "tests/custom_media/demo_printer_fixture.h"

namespace {

using namespace customtest;

enum class Kind { RgbOutput, Display, CmykOutput };

// A profile of the kind made by lcms2, at `path`.
void MakeProfile(const fs::path& path, Kind kind)
{
    cmsHPROFILE profile = nullptr;
    if (kind == Kind::CmykOutput) {
        profile = cmsCreateProfilePlaceholder(nullptr);
        cmsSetColorSpace(profile, cmsSigCmykData);
        cmsSetPCS(profile, cmsSigLabData);
    } else {
        profile = cmsCreate_sRGBProfile();
    }
    ASSERT_NE(profile, nullptr);
    if (kind != Kind::Display) cmsSetDeviceClass(profile, cmsSigOutputClass);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
}

void PutBigEndian32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

// An RGB output profile grown to `size` bytes, its header's size with it.
fs::path ProfileOfSize(const fs::path& folder, uintmax_t size)
{
    const fs::path path = folder / ("size-" + std::to_string(size) + ".icc");
    MakeProfile(path, Kind::RgbOutput);
    std::string bytes = testsupport::ReadFile(path);
    bytes.resize(size);
    PutBigEndian32(bytes, 0, static_cast<uint32_t>(size));
    testsupport::WriteFile(path, bytes);
    return path;
}

// What lcms2 makes of a file: it opens the profile from memory, the size in
// its header is the file's, it reads every tag the table lists, and it
// builds a transform from Lab into the profile's RGB.
bool LcmsReadsWholeProfile(const std::string& bytes)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr) return false;
    bool whole = bytes.size() >= 4 && (static_cast<uint32_t>(static_cast<unsigned char>(bytes[0])) << 24 |
                                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[1])) << 16 |
                                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[2])) << 8 |
                                       static_cast<unsigned char>(bytes[3])) == bytes.size();
    // lcms2 leaves out a tag that reaches past the profile: the profile is
    // whole only when it kept every tag of the table.
    const cmsInt32Number count = cmsGetTagCount(profile);
    whole = whole && bytes.size() >= 132 && bytes[128] == 0 && bytes[129] == 0 &&
            count == (static_cast<unsigned char>(bytes[130]) << 8 | static_cast<unsigned char>(bytes[131]));
    for (cmsInt32Number i = 0; i < count && whole; ++i) {
        whole = cmsReadTag(profile, cmsGetTagSignature(profile, static_cast<cmsUInt32Number>(i))) != nullptr;
    }
    if (whole) {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM transform = cmsCreateTransform(lab, TYPE_Lab_DBL, profile, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        whole = transform != nullptr;
        if (transform != nullptr) cmsDeleteTransform(transform);
        cmsCloseProfile(lab);
    }
    cmsCloseProfile(profile);
    return whole;
}

int64_t Padded(int64_t size)
{
    return (size + 511) / 512 * 512;
}

TEST(IccProfileCheck, NamesSizesAndProfileClasses)
{
    testsupport::TempDir dir;
    const fs::path rgb = dir / "rgb.icc";
    MakeProfile(rgb, Kind::RgbOutput);
    MakeProfile(dir / "display.icc", Kind::Display);
    MakeProfile(dir / "cmyk.icc", Kind::CmykOutput);
    testsupport::WriteFile(dir / "short.icc", std::string(19, 'x'));
    testsupport::WriteFile(dir / "header.icc", std::string(12, '\0') + "prtrRGB ");
    const std::string name54 = std::string(50, 'N') + ".icc";

    struct Case {
        std::string what;
        fs::path file;
        std::string name;
        int64_t used, freed;
        int result;
        int64_t excess;
    };
    const Case cases[] = {
        {"RGB output profile", rgb, "rgb.icc", 0, 0, 4, 0},
        {"display profile", dir / "display.icc", "display.icc", 0, 0, 3, 0},
        {"CMYK output profile", dir / "cmyk.icc", "cmyk.icc", 0, 0, 3, 0},
        {"19 bytes", dir / "short.icc", "short.icc", 0, 0, 3, 0},
        {"20 bytes with the class", dir / "header.icc", "header.icc", 0, 0, 3, 0},
        {"missing file", dir / "missing.icc", "missing.icc", 0, 0, 3, 0},
        {"54 characters", rgb, name54, 0, 0, 4, 0},
        {"55 characters", rgb, "N" + name54, 0, 0, 1, 0},
        {"55 characters with an accent", rgb, "é" + name54, 0, 0, 1, 0},
        {"accented letter", rgb, "Glacé.icc", 0, 0, 0, 0},
        {"space and parentheses", rgb, "My Paper (v2)-final_1.icc", 0, 0, 4, 0},
        {"folder separator", rgb, "a/b.icc", 0, 0, 0, 0},
        // The budget: size plus padding to whole blocks within
        // 5237368 + freed - used.
        {"whole blocks over the budget", ProfileOfSize(dir.Path(), 5237760), "big.icc", 0, 0, 2, 392},
        {"largest that fits", ProfileOfSize(dir.Path(), 5237248), "big.icc", 0, 0, 4, 0},
        {"one byte more", ProfileOfSize(dir.Path(), 5237249), "big.icc", 0, 0, 2, 392},
        {"one byte more with a block freed", ProfileOfSize(dir.Path(), 5237249), "big.icc", 0, 512, 4, 0},
        {"exactly the room left", ProfileOfSize(dir.Path(), 1024), "small.icc", 5236344, 0, 4, 0},
        {"a byte over the room left", ProfileOfSize(dir.Path(), 1025), "small.icc", 5236344, 0, 2, 512},
        {"no room at all", ProfileOfSize(dir.Path(), 512), "small.icc", 5237368, 0, 2, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t excess = 0;
        EXPECT_EQ(CheckIccProfileFile(c.used, c.freed, c.file.string(), c.name, &excess), c.result);
        EXPECT_EQ(excess, c.excess);
    }
    EXPECT_EQ(CheckIccProfileFile(0, 0, rgb.string(), "rgb.icc", nullptr), 3);
}

// Damaged copies of a profile lcms2 made: each is refused as unusable, as
// lcms2 cannot read it whole either, before its class is looked at.
TEST(IccProfileCheck, DamagedProfilesAreUnusable)
{
    testsupport::TempDir dir;
    MakeProfile(dir / "rgb.icc", Kind::RgbOutput);
    const std::string good = testsupport::ReadFile(dir / "rgb.icc");
    ASSERT_GT(good.size(), 400u);
    const uint32_t tags = static_cast<uint32_t>(static_cast<unsigned char>(good[131]));
    ASSERT_GE(tags, 2u);
    const auto damaged = [&](auto change) {
        std::string bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool usable;
    };
    const Case cases[] = {
        {"as made", good, true},
        {"padded, header size with it", damaged([](std::string& b) {
             b.resize(b.size() + 100);
             PutBigEndian32(b, 0, static_cast<uint32_t>(b.size()));
         }),
         true},
        {"20-byte stub", good.substr(0, 20), false},
        {"header only", good.substr(0, 128), false},
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"cut, header size with it", damaged([](std::string& b) {
             b.resize(b.size() - 40);
             PutBigEndian32(b, 0, static_cast<uint32_t>(b.size()));
         }),
         false},
        {"bytes after the profile", damaged([](std::string& b) { b.append(100, '\0'); }), false},
        {"bad file signature", damaged([](std::string& b) { b[36] = 'x'; }), false},
        {"tag table past the end", damaged([](std::string& b) { PutBigEndian32(b, 128, 0x10000000); }), false},
        {"tag past the end", damaged([&](std::string& b) {
             PutBigEndian32(b, 132 + 12 * (tags - 1) + 4, static_cast<uint32_t>(b.size() - 4));
         }),
         false},
        // lcms2 refuses a major version above 5.
        {"version byte 0x63", damaged([](std::string& b) { b[8] = 0x63; }), false},
        // A header and an empty tag table: nothing to convert colours with.
        {"132 bytes without tags", damaged([](std::string& b) {
             b.resize(132);
             PutBigEndian32(b, 0, 132);
             PutBigEndian32(b, 128, 0);
         }),
         false},
        {"connection space QQQQ", damaged([](std::string& b) { b.replace(20, 4, "QQQQ"); }), false},
        {"tag inside the tag table", damaged([&](std::string& b) {
             PutBigEndian32(b, 132 + 12 * (tags - 1) + 4, 132 + 12);
         }),
         false},
        {"tag of an unknown type", damaged([](std::string& b) {
             const uint32_t first = static_cast<uint32_t>(static_cast<unsigned char>(b[136])) << 24 |
                                    static_cast<uint32_t>(static_cast<unsigned char>(b[137])) << 16 |
                                    static_cast<uint32_t>(static_cast<unsigned char>(b[138])) << 8 |
                                    static_cast<unsigned char>(b[139]);
             b.replace(first, 4, "zzzz");
         }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LcmsReadsWholeProfile(c.bytes), c.usable);
        const fs::path file = dir / "case.icc";
        testsupport::WriteFile(file, c.bytes);
        int64_t excess = 0;
        EXPECT_EQ(CheckIccProfileFile(0, 0, file.string(), "case.icc", &excess), c.usable ? 4 : 3);
    }
    int64_t excess = 0;
    EXPECT_EQ(CheckIccProfileFile(0, 0, "/dev/zero", "zero.icc", &excess), 3);
}

// Profiles as profiling programs write them: colour tables instead of a
// matrix, and tags of their own, which lcms2 reports as unknown and every
// reader may skip. Both are imported; a Lab connection space too.
TEST(IccProfileCheck, TableProfilesAndPrivateTagsAreImported)
{
    testsupport::TempDir dir;
    cmsHPROFILE table = cmsCreateProfilePlaceholder(nullptr);
    // Version 2, whose 16-bit table type takes a lone grid.
    cmsSetProfileVersion(table, 2.1);
    cmsSetDeviceClass(table, cmsSigOutputClass);
    cmsSetColorSpace(table, cmsSigRgbData);
    cmsSetPCS(table, cmsSigLabData);
    cmsCIEXYZ white = {0.9642, 1.0, 0.8249};
    ASSERT_TRUE(cmsWriteTag(table, cmsSigMediaWhitePointTag, &white));
    // Lab to RGB and back through grids of 9 points a side.
    for (const cmsTagSignature tag : {cmsSigBToA0Tag, cmsSigAToB0Tag}) {
        cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 3, 3, nullptr);
        ASSERT_TRUE(cmsStageSampleCLut16bit(
            clut, [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
                for (int i = 0; i < 3; ++i) out[i] = in[i];
                return TRUE;
            },
            nullptr, 0));
        cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
        ASSERT_TRUE(cmsWriteTag(table, tag, pipeline));
        cmsPipelineFree(pipeline);
    }
    const char privateTag[] = "text\0\0\0\0made by a profiler";
    ASSERT_TRUE(cmsWriteRawTag(table, static_cast<cmsTagSignature>(0x7a7a7a7a), privateTag, sizeof privateTag));
    const fs::path path = dir / "table.icc";
    ASSERT_TRUE(cmsSaveProfileToFile(table, path.c_str()));
    cmsCloseProfile(table);

    // lcms2 opens it, cannot read the private tag, and converts with it.
    cmsHPROFILE opened = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(cmsReadTag(opened, static_cast<cmsTagSignature>(0x7a7a7a7a)), nullptr);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = cmsCreateTransform(lab, TYPE_Lab_DBL, opened, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    EXPECT_NE(transform, nullptr);
    if (transform != nullptr) cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(opened);

    int64_t excess = 0;
    EXPECT_EQ(CheckIccProfileFile(0, 0, path.string(), "table.icc", &excess), 4);
}

class IccProfileImport : public DemoPrinterFixture {
protected:
    // A custom media made from the demo media, as the editor gets it.
    std::string NewCustomMedia(const std::string& baseId)
    {
        StartPrinter({baseId});
        EXPECT_EQ(CreateCustomMiniPOP(*presenter, *presenter, Key(baseId), LANGUAGE_EN, false), 0);
        return presenter->GetConvertedMediaIdList().at(0);
    }

    // The media's archive size the import works with, read from the excess
    // it reports for a profile that cannot fit.
    int64_t PredictedUse(const std::string& key, int purpose)
    {
        const int64_t size = 6000000;
        const fs::path big = ProfileOfSize(dir.Path(), size);
        int result = -1;
        int64_t excess = 0;
        const int64_t none = 0;
        EXPECT_FALSE(ImportIccProfile(*presenter, key, big.string(), "big.icc", LANGUAGE_EN, result, excess, purpose,
                                      false, none, 0, 0));
        EXPECT_EQ(result, 2);
        const std::string names = Media(key).GetHmiData().GetMediaNames().GetKey();
        // excess = size - (budget + freed - used - padding)
        return excess - size + kMediaArchiveBudget + static_cast<int64_t>(fs::file_size(names)) -
               (Padded(size) - size);
    }

    bool Import(const std::string& key, const fs::path& profile, const std::string& name, int purpose,
                bool strictlyForThePurpose = false)
    {
        int result = -1;
        int64_t excess = 0;
        const int64_t none = 0;
        const bool imported = ImportIccProfile(*presenter, key, profile.string(), name, LANGUAGE_EN, result, excess,
                                               purpose, strictlyForThePurpose, none, 0, 0);
        EXPECT_EQ(result, 4);
        return imported;
    }

    fs::path MiniPopFolder(const std::string& key) { return MiniPopFolderOf(Media(key)); }

    std::set<std::string> FilesIn(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    static std::set<std::string> ProfileNames(const CMiniPOP& media)
    {
        std::set<std::string> names;
        for (const auto& [path, icc] : media.GetIccDataMap()) names.insert(GetFileNameFromPath(path.c_str()));
        return names;
    }

    std::string Profile(const std::string& key, int purpose)
    {
        std::string name;
        EXPECT_TRUE(PullIccProfileName(*presenter, key, name, purpose, false));
        return name;
    }

    // The archive packed anew from the media's folder, its size checked
    // against GNU tar packing the same folder.
    int64_t RebuiltArchiveSize(const std::string& key)
    {
        const CMiniPOP media = Media(key);
        EXPECT_EQ(presenter->WriteMiniPOP(media.GetArchivePath(), nullptr, key, LANGUAGE_EN), 0);
        const fs::path oracle = dir / "oracle.tar";
        const testsupport::CommandResult packed =
            testsupport::RunCommand({"tar", "--format=ustar", "--blocking-factor=1", "-cf", oracle.string(), "-C",
                                     media.GetFolderPath(), fs::path(MiniPopFolderOf(media)).filename().string()});
        EXPECT_EQ(packed.exitCode, 0);
        const auto size = static_cast<int64_t>(fs::file_size(media.GetArchivePath()));
        EXPECT_EQ(size, static_cast<int64_t>(fs::file_size(oracle)));
        return size;
    }
};

TEST_F(IccProfileImport, TheBudgetPredictsTheRebuiltArchive)
{
    const std::string key = NewCustomMedia(kGlossyPhoto);
    const fs::path profile = dir / "import.icc";
    MakeProfile(profile, Kind::RgbOutput);
    const auto size = static_cast<int64_t>(fs::file_size(profile));
    ASSERT_NE(size % 512, 0) << "a profile that needs padding";

    const int64_t used = PredictedUse(key, 0);
    EXPECT_EQ(used, static_cast<int64_t>(fs::file_size(Media(key).GetArchivePath())));
    ASSERT_TRUE(Import(key, profile, "My Glossy.icc", 0));
    EXPECT_EQ(RebuiltArchiveSize(key), used + 512 + Padded(size));

    // Without the fluorescence purpose the profile serves every colour
    // quality; the monochrome ones keep theirs.
    EXPECT_EQ(Profile(key, 0), "My Glossy.icc");
    EXPECT_EQ(Profile(key, 1), "My Glossy.icc");
    EXPECT_EQ(ProfileNames(Media(key)), (std::set<std::string>{"My Glossy.icc"}));
    EXPECT_EQ(testsupport::ReadFile(MiniPopFolder(key) / "My Glossy.icc"), testsupport::ReadFile(profile));
}

TEST_F(IccProfileImport, OnAMediaOfOnePurposeTheNewProfileReplacesTheOld)
{
    const std::string key = NewCustomMedia(kClearFilm);
    const fs::path first = dir / "first.icc";
    const fs::path second = ProfileOfSize(dir.Path(), 3000);
    MakeProfile(first, Kind::RgbOutput);
    ASSERT_TRUE(Import(key, first, "First.icc", 0));

    // The first profile is not in the archive yet; it is counted as freed.
    const int64_t used = PredictedUse(key, 0);
    ASSERT_TRUE(Import(key, second, "Second.icc", 0));
    EXPECT_EQ(ProfileNames(Media(key)), (std::set<std::string>{"Second.icc"}));
    EXPECT_EQ(FilesIn(MiniPopFolder(key)).count("First.icc"), 0u);
    EXPECT_EQ(FilesIn(MiniPopFolder(key)).count("Second.icc"), 1u);
    EXPECT_EQ(Profile(key, 0), "Second.icc");
    EXPECT_EQ(RebuiltArchiveSize(key), used + 512 + Padded(3000));

    // The same name again replaces the file and keeps one entry.
    ASSERT_TRUE(Import(key, first, "Second.icc", 0));
    EXPECT_EQ(ProfileNames(Media(key)), (std::set<std::string>{"Second.icc"}));
    EXPECT_EQ(testsupport::ReadFile(MiniPopFolder(key) / "Second.icc"), testsupport::ReadFile(first));
}

TEST_F(IccProfileImport, AProfileAnotherPurposeStillNamesIsKept)
{
    const std::string key = NewCustomMedia(kGlossyPhoto);
    const fs::path profile = dir / "p.icc";
    MakeProfile(profile, Kind::RgbOutput);
    ASSERT_TRUE(Import(key, profile, "Photo.icc", 0));
    // Named strictly for the proof purpose, the photo purpose still names
    // "Photo.icc": the file stays.
    ASSERT_TRUE(Import(key, profile, "Proof.icc", 1, true));
    EXPECT_EQ(Profile(key, 0), "Photo.icc");
    EXPECT_EQ(ProfileNames(Media(key)), (std::set<std::string>{"Photo.icc", "Proof.icc"}));
    EXPECT_EQ(FilesIn(MiniPopFolder(key)).count("Photo.icc"), 1u);
}

// Named for every purpose, the new profile leaves the old one without use:
// it goes, and the budget counted it as gone, so the rebuilt archive is the
// size the import predicted, however often profiles are replaced.
TEST_F(IccProfileImport, AProfileNoPurposeNamesAnyMoreGoes)
{
    const std::string key = NewCustomMedia(kGlossyPhoto);
    const fs::path profile = ProfileOfSize(dir.Path(), 1700000);
    ASSERT_TRUE(Import(key, profile, "Photo.icc", 0));
    ASSERT_TRUE(Import(key, profile, "Proof.icc", 1));
    EXPECT_EQ(Profile(key, 0), "Proof.icc");
    EXPECT_EQ(ProfileNames(Media(key)), (std::set<std::string>{"Proof.icc"}));
    EXPECT_EQ(FilesIn(MiniPopFolder(key)).count("Photo.icc"), 0u);

    const int64_t used = PredictedUse(key, 1);
    ASSERT_TRUE(Import(key, profile, "Third.icc", 1));
    EXPECT_EQ(ProfileNames(Media(key)), (std::set<std::string>{"Third.icc"}));
    EXPECT_EQ(FilesIn(MiniPopFolder(key)).count("Proof.icc"), 0u);
    const int64_t rebuilt = RebuiltArchiveSize(key);
    EXPECT_EQ(rebuilt, used + 512 + Padded(1700000));
    EXPECT_LE(rebuilt, kMediaArchiveBudget);
}

TEST_F(IccProfileImport, AFailedImportLeavesTheMediaAsItWas)
{
    const std::string key = NewCustomMedia(kClearFilm);
    const fs::path first = dir / "first.icc";
    MakeProfile(first, Kind::RgbOutput);
    ASSERT_TRUE(Import(key, first, "First.icc", 0));

    // The third HMI file cannot be read: the import fails after it has
    // named the profile in the second one.
    const CMiniPOP before = Media(key);
    ASSERT_FALSE(before.GetHmi2FilePath().empty());
    testsupport::WriteFile(before.GetHmi3FilePath(), "<not an HMI file");
    const std::string hmi2 = testsupport::ReadFile(before.GetHmi2FilePath());
    const std::set<std::string> files = FilesIn(MiniPopFolder(key));

    EXPECT_FALSE(Import(key, ProfileOfSize(dir.Path(), 2000), "Second.icc", 0));
    const CMiniPOP after = Media(key);
    EXPECT_EQ(ProfileNames(after), (std::set<std::string>{"First.icc"}));
    EXPECT_EQ(Profile(key, 0), "First.icc");
    EXPECT_EQ(testsupport::ReadFile(before.GetHmi2FilePath()), hmi2);
    EXPECT_EQ(FilesIn(MiniPopFolder(key)), files) << "the old profile stays, no new or temporary file";
}

}  // namespace
