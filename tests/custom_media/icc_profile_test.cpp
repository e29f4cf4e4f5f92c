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

// An RGB output profile grown to `size` bytes (its header stays valid).
fs::path ProfileOfSize(const fs::path& folder, uintmax_t size)
{
    const fs::path path = folder / ("size-" + std::to_string(size) + ".icc");
    MakeProfile(path, Kind::RgbOutput);
    fs::resize_file(path, size);
    return path;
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
        {"20 bytes with the class", dir / "header.icc", "header.icc", 0, 0, 4, 0},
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

    bool Import(const std::string& key, const fs::path& profile, const std::string& name, int purpose)
    {
        int result = -1;
        int64_t excess = 0;
        const int64_t none = 0;
        const bool imported = ImportIccProfile(*presenter, key, profile.string(), name, LANGUAGE_EN, result, excess,
                                               purpose, false, none, 0, 0);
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
    // The proof purpose names "Photo.icc" too, so importing for it leaves
    // the file.
    ASSERT_TRUE(Import(key, profile, "Proof.icc", 1));
    EXPECT_EQ(ProfileNames(Media(key)), (std::set<std::string>{"Photo.icc", "Proof.icc"}));
    EXPECT_EQ(FilesIn(MiniPopFolder(key)).count("Photo.icc"), 1u);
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
