// A custom media of one demo printer (WQ-4400) converted onto the other
// (WQ-2400): the parameters taken over, the files and profiles carried, the
// source's files left as they were, and the archive budget of the profiles.
#include <gtest/gtest.h>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_conversion.h"
#include "common/custom_media/custom_media_queries.h"
#include "tests/custom_media/media_set_fixture.h"

namespace {

using namespace mediasets;

// What the table expects of a converted parameter.
inline const std::string kBaseValue = "<base>";      // the target's base media keeps its value
inline const std::string kSourceValue = "<source>";  // the source media's value

struct PrinterSetup {
    bool ejectsAtTop = false;
    std::vector<std::string> dryingTimes{"30sec", "1min", "3min"};  // between pages
};

CPrinterDataPresenter PrinterData(const PrinterSetup& setup)
{
    PrintCapabilityInfo capability;
    ConnectorCapabilityLists lists;
    lists.outputBinIds = {{"basket", "FRONT_01"}};
    if (setup.ejectsAtTop) lists.outputBinIds["top_stacker"] = "TOP_01";
    lists.dryingTimesBetweenPages = setup.dryingTimes;
    lists.dryingTimesBetweenScans = {"none", "0.5sec", "1sec"};
    CPrinterDataPresenter printer;
    printer.GetCapabilityData().SetPrintCapability(capability, lists);
    return printer;
}

class ConversionTest : public MediaSetFixture {
protected:
    void LoadSets()
    {
        source = Load(kModelA, dir / "source");
        target = Load(kModelB, dir / "target");
        master = std::make_unique<CPrinterMediaPresenter>(CPrinterDiscoverData{}, (dir / "master").string(),
                                                          (dir / "master").string(), true, false);
    }

    bool Convert(const std::string& id, bool roll, bool sheetFeeder, const PrinterSetup& printer = {})
    {
        return ConvertMediaData(*source, *master, *target, Key(id), LANGUAGE_EN, roll, sheetFeeder, 0,
                                PrinterData(printer));
    }

    std::string Mit(const CMediaPresenter& set, const std::string& id, int parameter)
    {
        std::string value;
        EXPECT_EQ(set.PullMitParam(Key(id), CMitData::MitParamId(parameter), value), 0u) << parameter;
        return value;
    }

    void SetSource(const std::string& id, const std::map<int, std::string>& values)
    {
        for (const auto& [parameter, value] : values) {
            ASSERT_EQ(source->PutMitParam(Key(id), CMitData::MitParamId(parameter), value), 0u) << parameter;
        }
    }

    std::unique_ptr<MediaSet> source;
    std::unique_ptr<MediaSet> target;
    std::unique_ptr<CPrinterMediaPresenter> master;
};

// ---- parameters ------------------------------------------------------------------

struct ParameterCase {
    const char* name;
    const char* media;  // the source custom media
    bool roll;
    bool sheetFeeder;
    PrinterSetup printer;
    std::vector<std::string> sourceBins;        // the source media's input bins
    std::map<int, std::string> sourceValues;    // set on the source media before the conversion
    std::map<int, std::string> expected;        // a value, kBaseValue or kSourceValue
};

void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

// The values every case sets on its source media, each of its own.
std::map<int, std::string> DistinctValues()
{
    std::map<int, std::string> values;
    for (int id : {1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22, 24, 28, 29, 30, 31, 32, 33, 34, 36, 37,
                   38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 55, 56, 57}) {
        values[id] = std::to_string(100 + id);
    }
    values[4] = "1";
    values[1045] = "1234";
    values[58] = "0";
    values[25] = "60";  // listed by the printer as "1min"
    values[27] = "5";   // listed in the document's drying times between scans
    values[60] = "10";
    return values;
}

std::vector<ParameterCase> ParameterCases()
{
    const std::map<int, std::string> copiedAlways = {
        {1, kSourceValue},  {2, kSourceValue},  {3, kSourceValue},  {4, "0"},           {5, kSourceValue},
        {6, kSourceValue},  {7, kSourceValue},  {10, kSourceValue}, {11, kSourceValue}, {12, kSourceValue},
        {13, kSourceValue}, {14, kSourceValue}, {18, kSourceValue}, {19, kSourceValue}, {20, kSourceValue},
        {21, kSourceValue}, {22, kSourceValue}, {24, kSourceValue}, {40, "50"},         {8, kSourceValue},
        {9, kSourceValue},  {43, kSourceValue}, {48, kSourceValue}, {53, kSourceValue}};
    auto with = [&](std::map<int, std::string> more) {
        std::map<int, std::string> all = copiedAlways;
        for (const auto& [id, value] : more) all[id] = value;
        return all;
    };
    std::map<int, std::string> noMediaLength = DistinctValues();
    noMediaLength[1045] = "0";
    noMediaLength[25] = "45";  // not a drying time the printer lists
    noMediaLength[58] = "1";   // the cut lengths are not taken over
    noMediaLength[46] = "";
    noMediaLength[27] = "7";   // not in the document's list

    return {
        {"RollSourceOnRollPrinterSameGroupNoTopEject", kGalleryMatte, true, false, {}, {"ROLL1", "SHEET1"},
         DistinctValues(),
         with({{1045, kSourceValue}, {25, kSourceValue}, {55, kSourceValue}, {56, kSourceValue}, {57, kSourceValue},
               {28, kSourceValue}, {30, kSourceValue}, {31, kSourceValue}, {36, kSourceValue}, {42, kSourceValue},
               {37, kSourceValue}, {38, kSourceValue}, {39, kSourceValue}, {41, kSourceValue}, {27, kSourceValue},
               // 9B02 is of the roll group and 9B15 is not: without a sheet
               // feeder the head values stay the base's.
               {29, kBaseValue}, {32, kBaseValue}, {17, kBaseValue}})},
        {"RollSourceWithSheetFeederOtherGroup", kGalleryMatte, true, true, {.ejectsAtTop = true}, {"ROLL1"},
         DistinctValues(),
         with({{55, kBaseValue}, {56, kBaseValue}, {57, kBaseValue}, {41, kBaseValue}, {60, kSourceValue},
               {27, kBaseValue}, {29, kSourceValue}, {32, kSourceValue}, {33, kSourceValue}, {34, kSourceValue},
               {17, kBaseValue}})},
        {"SourceWithoutRollOnRollPrinter", kGalleryMatte, true, false, {}, {"SHEET1"}, noMediaLength,
         with({{1045, kBaseValue}, {25, kBaseValue}, {46, kBaseValue}, {55, kBaseValue}, {42, "0"}, {37, "1"},
               {38, "1"}, {39, "1"}, {36, "0"}, {41, "65280"}, {28, kBaseValue}, {29, kBaseValue}})},
        {"PrinterWithoutRoll", kGalleryMatte, false, false, {.dryingTimes = {}}, {"ROLL1"}, DistinctValues(),
         with({{25, kBaseValue}, {28, kBaseValue}, {36, kBaseValue}, {37, kBaseValue}, {41, kBaseValue},
               {42, kBaseValue}, {29, kBaseValue}})},
        {"CreatedCustomMedia", nullptr, true, false, {}, {"ROLL1"}, DistinctValues(),
         with({{1045, kSourceValue}, {28, kSourceValue}, {36, kSourceValue}, {29, kBaseValue}})},
    };
}

class ConversionParameterTest : public ConversionTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ConversionParameterTest, TakesOverWhatTheTargetSupports)
{
    const ParameterCase& c = GetParam();
    LoadSets();
    std::string media = c.media != nullptr ? c.media : "";
    std::string baseId = kEnhancedMatte;
    if (media.empty()) {
        // A custom media made on the source printer from a media both
        // printers hold.
        ASSERT_EQ(CreateCustomMiniPOP(*source, *master, Key(kSemigloss), LANGUAGE_EN, true), 0);
        media = source->GetConvertedMediaIdList().at(0).substr(std::string(kCustomMediaKeyPrefix).size());
        baseId = kSemigloss;
    }
    SetSource(media, c.sourceValues);
    CMiniPOP sourceMedia;
    ASSERT_EQ(source->PullMiniPop(Key(media), sourceMedia), 0u);
    sourceMedia.GetHmiData().SetInputBinList(c.sourceBins);
    ASSERT_EQ(source->AddMiniPop(sourceMedia), 0u);
    CMiniPOP base;
    ASSERT_EQ(target->PullMiniPop(Key(baseId), base), 0u);

    ASSERT_TRUE(Convert(media, c.roll, c.sheetFeeder, c.printer));

    EXPECT_EQ(Mit(*target, media, 0), media) << "the converted media keeps the source's id";
    std::string category;
    ASSERT_EQ(target->PullHmiParam(Key(media), 0, category), 0u);
    EXPECT_EQ(category, "14");
    for (const auto& [parameter, expected] : c.expected) {
        const std::string want = expected == kSourceValue ? Mit(*source, media, parameter)
                                 : expected == kBaseValue ? base.GetMitData().GetStringParam(CMitData::MitParamId(parameter))
                                                          : expected;
        EXPECT_EQ(Mit(*target, media, parameter), want) << "parameter " << parameter;
    }
    EXPECT_EQ(target->GetConvertedMediaIdList(), std::vector<std::string>{Key(media)});
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionParameterTest, ::testing::ValuesIn(ParameterCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ---- files and profiles ----------------------------------------------------------

namespace {

fs::path MiniPopFolder(const CMediaPresenter& set, const std::string& id)
{
    CMiniPOP media;
    EXPECT_EQ(set.PullMiniPop(Key(id), media), 0u);
    return MiniPopFolderOf(media);
}

std::vector<std::string> ProfileNames(const CMediaPresenter& set, const std::string& id)
{
    CMiniPOP media;
    EXPECT_EQ(set.PullMiniPop(Key(id), media), 0u);
    std::vector<std::string> names;
    for (const auto& [path, icc] : media.GetIccDataMap()) names.push_back(fs::path(path).filename().string());
    return names;
}

std::string ProfileOf(const CMediaPresenter& set, const std::string& id, int purpose)
{
    std::string name;
    EXPECT_TRUE(PullIccProfileName(set, Key(id), name, purpose, false)) << purpose;
    return name;
}

TEST_F(ConversionTest, CarriesNamedProfilesMemberAndLutFilesAndLeavesTheSourceAsItWas)
{
    const std::string photoProfile = OutputRgbProfile(3000);
    const std::string proofProfile = OutputRgbProfile(1024);
    AddToArchive(kModelA, kGalleryMatte,
                 {{"Photo_Q2.icc", photoProfile},       // named by the photo purpose
                  {"Photo_Proof.icc", proofProfile},    // named by the proof purpose
                  {"Spare.icc", OutputRgbProfile(700)},  // named by no purpose
                  {"notes.dat", "member file"},
                  {"extra_lut.bin", "lut bytes"}});
    LoadSets();
    const std::map<std::string, std::string> sourceBefore = FolderContents(dir / "source");

    ASSERT_TRUE(Convert(kGalleryMatte, true, false));

    EXPECT_EQ(FolderContents(dir / "source"), sourceBefore) << "the source's media set is only read";
    const fs::path folder = MiniPopFolder(*target, kGalleryMatte);
    EXPECT_EQ(testsupport::ReadFile(folder / "Photo_Q2.icc"), photoProfile);
    // Imported second for every purpose, the photo profile leaves the proof
    // profile named by no quality: it is not kept in the archive.
    EXPECT_FALSE(fs::exists(folder / "Photo_Proof.icc"));
    EXPECT_FALSE(fs::exists(folder / "Spare.icc"));
    EXPECT_EQ(testsupport::ReadFile(folder / "notes.dat"), "member file");
    EXPECT_EQ(testsupport::ReadFile(folder / "extra_lut.bin"), "lut bytes");
    EXPECT_EQ(ProfileNames(*target, kGalleryMatte), (std::vector<std::string>{"Photo_Q2.icc"}));
    // Without the fluorescence purpose an import names its profile for
    // every purpose: the last one carried (in path order) is named.
    EXPECT_EQ(ProfileOf(*target, kGalleryMatte, kPurposePhoto), "Photo_Q2.icc");

    // The converted archive holds what the media's folder holds.
    std::vector<std::string> members;
    ASSERT_EQ(GetArchivedPaths(MediaArchivePath((dir / "target").string(), kGalleryMatte), members), 0);
    const std::string inside = "miniPOP_" + std::string(kGalleryMatte) + "/";
    for (const char* name : {"Photo_Q2.icc", "notes.dat", "extra_lut.bin", "MIT.bin", "HMN.xml"}) {
        EXPECT_NE(std::find(members.begin(), members.end(), inside + name), members.end()) << name;
    }
    EXPECT_EQ(std::find(members.begin(), members.end(), inside + "Spare.icc"), members.end());
    EXPECT_EQ(std::find(members.begin(), members.end(), inside + "Photo_Proof.icc"), members.end());

    std::string panel;
    std::string driver;
    std::string sourcePanel;
    std::string sourceDriver;
    ASSERT_EQ(target->GetMediaNamebyMediaID(Key(kGalleryMatte), panel, driver, LANGUAGE_EN), 0u);
    ASSERT_EQ(source->GetMediaNamebyMediaID(Key(kGalleryMatte), sourcePanel, sourceDriver, LANGUAGE_EN), 0u);
    EXPECT_EQ(panel, sourcePanel);
    EXPECT_EQ(driver, sourceDriver);
}

TEST_F(ConversionTest, SourceWithoutProfilesGetsTheDefaultProfileAndDropsTheBaseProfiles)
{
    AddToArchive(kModelB, kEnhancedMatte,
                 {{"Photo_Q3.icc", OutputRgbProfile(600)}, {"Photo_Mono_Q3.icc", OutputRgbProfile(600)}});
    LoadSets();
    ASSERT_TRUE(ProfileNames(*source, kGalleryMatte).empty());

    ASSERT_TRUE(Convert(kGalleryMatte, true, false));

    for (int purpose : {kPurposePhoto, kPurposeProof}) {
        EXPECT_EQ(ProfileOf(*target, kGalleryMatte, purpose), kDefaultIccProfileName) << purpose;
    }
    // The monochrome profile stays in use and keeps its file.
    EXPECT_EQ(ProfileNames(*target, kGalleryMatte), std::vector<std::string>{"Photo_Mono_Q3.icc"});
    const fs::path folder = MiniPopFolder(*target, kGalleryMatte);
    EXPECT_FALSE(fs::exists(folder / "Photo_Q3.icc"));
    EXPECT_TRUE(fs::exists(folder / "Photo_Mono_Q3.icc"));
}

TEST_F(ConversionTest, RefusesAMediaWhoseBaseTheTargetLacks)
{
    LoadSets();
    ASSERT_EQ(target->DeleteMiniPop(Key(kEnhancedMatte)), 0u);
    const std::map<std::string, std::string> sourceBefore = FolderContents(dir / "source");
    EXPECT_FALSE(Convert(kGalleryMatte, true, false));
    EXPECT_EQ(FolderContents(dir / "source"), sourceBefore);
    CMiniPOP none;
    EXPECT_NE(target->PullMiniPop(Key(kGalleryMatte) + "-absent", none), 0u);
}

// ---- archive budget of the carried profiles -----------------------------------------

// The converted media's archive may hold at most 5,237,368 bytes of tar
// blocks beyond its names file. The conversion counts every profile the
// media holds as new, plus one byte, since no editor saw the media before:
// with the base's archive A and the source's names file H, a profile of s
// bytes fits when s rounded up to whole 512-byte blocks is at most
// 5237368 + H - A - 1.
class ConversionBudgetTest : public ConversionTest {
protected:
    bool ConvertWithProfile(size_t size)
    {
        AddToArchive(kModelA, kGalleryMatte, {{"Photo_Q2.icc", OutputRgbProfile(size)}});
        LoadSets();
        return Convert(kGalleryMatte, true, false);
    }
    // The room the profile had, read from the files a failed conversion
    // left in the target's work folder.
    int64_t RoomAfterFailure()
    {
        const fs::path archive = MediaArchivePath((dir / "target").string(), kGalleryMatte);
        CMiniPOP converted;
        EXPECT_EQ(target->PullMiniPop(Key(kGalleryMatte), converted), 0u);
        const int64_t names = static_cast<int64_t>(fs::file_size(converted.GetHmiData().GetMediaNames().GetKey()));
        return kMediaArchiveBudget + names - static_cast<int64_t>(fs::file_size(archive)) - 1;
    }
};

TEST_F(ConversionBudgetTest, AProfileBeyondTheBudgetFailsTheConversion)
{
    // Far beyond: an unsigned "-1" would have made room for it.
    EXPECT_FALSE(ConvertWithProfile(6'000'128));
    EXPECT_TRUE(fs::exists(Archives(kModelA) / (Key(kGalleryMatte) + ".tar")));
}

TEST_F(ConversionBudgetTest, TheLastFittingSizeConvertsAndOneByteMoreDoesNot)
{
    ASSERT_FALSE(ConvertWithProfile(6'000'128));
    const int64_t room = RoomAfterFailure();
    ASSERT_GT(room, 5'000'000);
    const size_t largest = static_cast<size_t>(room / 512 * 512);
    for (const auto& [size, fits] : {std::pair{largest, true}, std::pair{largest + 1, false}}) {
        SCOPED_TRACE(size);
        fs::remove_all(dir.Path());
        fs::create_directories(dir.Path());
        EXPECT_EQ(ConvertWithProfile(size), fits);
    }
}

}  // namespace

// ---- the whole way: create, name, profile, convert ------------------------------------------

namespace {

TEST_F(ConversionTest, CustomMediaMadeOnOnePrinterArrivesOnTheOther)
{
    LoadSets();
    // Created on the WQ-4400 from a media the WQ-2400 holds too.
    ASSERT_EQ(CreateCustomMiniPOP(*source, *master, Key(kSemigloss), LANGUAGE_EN, true), 0);
    const std::string key = source->GetConvertedMediaIdList().at(0);
    const std::string id = key.substr(std::string(kCustomMediaKeyPrefix).size());

    std::string panel;
    std::string driver;
    std::string english;
    ASSERT_EQ(source->GetMediaNamebyMediaID(Key(kSemigloss), panel, driver, LANGUAGE_EN), 0u);
    english = panel;
    ASSERT_TRUE(CreateCustomMediaName(*source, Key(kSemigloss), panel, driver, english, LANGUAGE_EN));
    EXPECT_EQ(panel, "(Copy)Premium Semigl") << "cut to the panel's 20 columns";
    ASSERT_TRUE(SetCustomMediaName(*source, key, panel, driver, english, LANGUAGE_EN));

    const fs::path profile = dir / "Studio.icc";
    testsupport::WriteFile(profile, OutputRgbProfile(4096));
    int result = 0;
    int64_t excess = 0;
    const int64_t presentSize = 0;
    ASSERT_TRUE(ImportIccProfile(*source, key, profile.string(), "Studio.icc", LANGUAGE_EN, result, excess,
                                 kPurposePhoto, false, presentSize, 0, 0));
    ASSERT_EQ(result, kIccImportable);
    CMiniPOP made;
    ASSERT_EQ(source->PullMiniPop(key, made), 0u);
    ASSERT_EQ(source->WriteMiniPOP(made.GetArchivePath(), nullptr, key, LANGUAGE_EN), 0);
    const std::map<std::string, std::string> sourceBefore = FolderContents(dir / "source");

    ASSERT_TRUE(Convert(id, true, false));

    EXPECT_EQ(FolderContents(dir / "source"), sourceBefore);
    // Read back from the archive the conversion wrote, as the printer's
    // copy would be read.
    MediaSet readBack((dir / "readback").string(), "9B15");
    fs::create_directories(dir / "readback");
    std::string mitMap;
    ASSERT_EQ(target->PullMitMapFilePath(mitMap), 0u);
    const std::string archive = MediaArchivePath((dir / "target").string(), id);
    CMiniPOP arrived(archive, "");
    ASSERT_EQ(readBack.ReadMiniPOP(archive, mitMap, arrived, LANGUAGE_EN), 0);
    EXPECT_EQ(arrived.GetMediaKey(), key);
    EXPECT_EQ(arrived.GetHmiData().GetMediumCategory(), "14");
    EXPECT_EQ(arrived.GetMitData().GetStringParam(custommit::kBaseMediaId), kSemigloss);
    EXPECT_EQ(arrived.GetMitData().GetStringParam(custommit::kCustomMediaFlag), "1");
    EXPECT_EQ(arrived.GetMitData().GetMediaNames().GetName(LANGUAGE_EN), panel);
    EXPECT_EQ(arrived.GetHmiData().GetMediaName(LANGUAGE_EN), driver);
    ASSERT_EQ(arrived.GetIccDataMap().size(), 1u);
    EXPECT_EQ(fs::path(arrived.GetIccDataMap().begin()->first).filename(), "Studio.icc");
    EXPECT_EQ(testsupport::ReadFile(arrived.GetIccDataMap().begin()->first), testsupport::ReadFile(profile));
    ASSERT_TRUE(readBack.AddMiniPop(arrived) == 0u);
    std::string named;
    ASSERT_TRUE(PullIccProfileName(readBack, key, named, kPurposePhoto, false));
    EXPECT_EQ(named, "Studio.icc");
}

}  // namespace
