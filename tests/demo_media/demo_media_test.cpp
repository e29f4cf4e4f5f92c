// The simulator's demo media set: the generator's output read back through
// the media library (from a simulator started on each model's state
// folder) and through the program's package readers, compared with the
// description it was written from.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/MifManagementLib/mif_management_lib.h"
#include "common/MifManagementLib/mif_store_paths.h"
#include "common/foundation/compressed_file.h"
#include "common/media_files/package_transform.h"
#include "common/printer_select/printer_model_table.h"
#include "platform/clock.h"
#include "sim/compressed_file_writer.h"
#include "sim/demo_media_description.h"
#include "sim/demo_media_writer.h"
#include "src/quibmedia/qunbclMedia.h"
#include "tests/support/mit_builder.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/service_library.h"

namespace {

namespace fs = std::filesystem;
using demomedia::Description;
using demomedia::kLanguageCount;
using demomedia::Media;
using demomedia::MediaValues;
using demomedia::Model;
using ::testing::ElementsAreArray;

fs::path DescriptionFile()
{
    return testsupport::SourceFolder() / "sim" / "demo_media" / "demo_media.ini";
}

// The media library as the program binds it.
class MediaLibrary {
public:
    template <class F>
    F* Fn(const char* name)
    {
        return library_.Fn<F>(name);
    }

private:
    faketransport::ServiceLibrary library_{"libqunbclMedia.so"};
};
#define MEDIA(name) library_.Fn<decltype(::name)>(#name)

// The names of an HMN record in the description's language order.
std::vector<std::string> HmnNames(const HMN_DATA& data)
{
    const char* const names[kLanguageCount] = {data.name_jp, data.name_en, data.name_fr, data.name_it,
                                               data.name_de, data.name_es, data.name_ru, data.name_sc,
                                               data.name_ko, data.name_pt};
    std::vector<std::string> out;
    for (const char* name : names) out.push_back(name != nullptr ? name : "(none)");
    return out;
}

std::vector<std::string> Names(const MediaValues& values)
{
    return {values.names.begin(), values.names.end()};
}

// What the media library reads from one media's files.
struct ReadMedia {
    MINIPOP_INFO info{};
    std::vector<std::string> hmnNames;
    std::vector<std::string> mitNames;  // in the description's language order
    std::string guid, parentGuid;
    unsigned custom = 0, weight = 0, thickness = 0, calibration = 0, calibrationKind = 0, mediaGroup = 0,
             banHidden = 0, visible = 0, inkLevels = 0;
    std::vector<unsigned> categories;  // HMI1 to HMI3
};

// The demo set is written once for the whole suite, by the generator
// program as the demo runs it.
class DemoMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        out_ = new testsupport::TempDir;
        const testsupport::CommandResult run = testsupport::RunCommand(
            {(testsupport::BinaryFolder() / "tvl-demo-media").string(), "--out", out_->Path().string()});
        generated_ = run.exitCode == 0;
        std::string error;
        description_ = new std::optional<Description>(demomedia::ReadDescription(DescriptionFile(), error));
    }
    static void TearDownTestSuite()
    {
        delete out_;
        delete description_;
    }

    void SetUp() override
    {
        ASSERT_TRUE(generated_);
        ASSERT_TRUE(description_->has_value());
        MEDIA(MediaSetClockForTesting)(&clock_);
    }
    void TearDown() override { MEDIA(MediaSetClockForTesting)(nullptr); }

    static const Description& Set() { return **description_; }
    static fs::path Out() { return out_->Path(); }
    std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }

    // Reads one media's files as the media library reads them.
    ReadMedia ReadFiles(const std::string& archive, const std::string& hmn, const std::string& mit,
                        const std::string& map, const std::vector<std::string>& hmi)
    {
        ReadMedia read;
        MINIPOP_INFO* info = nullptr;
        EXPECT_EQ(MEDIA(ReadMiniPOPInfo)(archive.c_str(), &info), 0u) << archive;
        if (info != nullptr) {
            read.info = *info;
            read.info.miniPopPrefix = nullptr;
            MEDIA(ReleaseMiniPopInfo)(info);
        }
        HMN_DATA* names = nullptr;
        EXPECT_EQ(MEDIA(ReadHmnFile)(hmn.c_str(), &names), 0u) << hmn;
        if (names != nullptr) read.hmnNames = HmnNames(*names);
        MEDIA(ReleaseHmnData)(names);

        MIT_DATA* data = nullptr;
        // Every item, the extended ink-level declaration (TVL_Drop) too.
        MIT_PARAMETER_FLAG flags{~uint64_t{0}, uint64_t{1} << 1};
        EXPECT_EQ(MEDIA(ReadMitFile)(mit.c_str(), map.c_str(), &data, &flags), 0u) << mit;
        if (data != nullptr) {
            for (size_t i = 0; i < kLanguageCount; ++i) {
                for (uint32_t n = 0; n < data->media_names.count; ++n) {
                    const MEDIA_NAME_ELEMENT& item = data->media_names.items[n];
                    if (std::strcmp(item.language, demomedia::kMitLanguages[i]) == 0) read.mitNames.push_back(item.name);
                }
            }
            read.guid = data->media_guid_guid;
            read.parentGuid = data->tvl_parent_guid;
            read.custom = data->tvl_custom_yn;
            read.weight = data->media_weight;
            read.thickness = data->media_thickness;
            read.calibration = data->image_process_manage_color_calibration;
            read.calibrationKind = data->image_process_manage_color_calibration_custom;
            read.mediaGroup = data->image_process_manage_media_group;
            read.banHidden = data->tvl_ban_hidden;
            read.visible = data->media_display_info_disp_visible_jp;
            read.inkLevels = data->image_process_manage_tvl_drop;
            MEDIA(ReleaseMitData)(data);
        }
        for (const std::string& file : hmi) {
            HMI_DATA* record = nullptr;
            EXPECT_EQ(MEDIA(ReadHmiFile)(file.c_str(), &record), 0u) << file;
            read.categories.push_back(record != nullptr ? record->medium_category : 0u);
            if (record != nullptr) MEDIA(ReleaseHmiData)(record);
        }
        return read;
    }

    // Expands a media's archive into a folder of its own; the folder of its
    // files.
    fs::path Spread(const std::string& archive, const Media& media)
    {
        const fs::path folder = dir_.Path() / ("spread-" + media.tag);
        fs::create_directories(folder);
        EXPECT_EQ(MEDIA(SpreadMiniPOP)(archive.c_str(), folder.c_str()), 0u) << media.tag;
        return folder / ("miniPOP_" + media.id);
    }
    ReadMedia ReadSpread(const std::string& archive, const fs::path& files, const std::string& map)
    {
        return ReadFiles(archive, (files / "HMN.xml").string(), (files / "MIT.bin").string(), map,
                         {(files / "HMI1.xml").string(), (files / "HMI2.xml").string(),
                          (files / "HMI3.xml").string()});
    }

    // Compares what was read with the description's media and values.
    static void ExpectMedia(const ReadMedia& read, const Media& media, const MediaValues& values, const Model& model)
    {
        SCOPED_TRACE(media.tag);
        EXPECT_EQ(read.info.type, 1);
        EXPECT_EQ(read.info.usbId, std::stoul(model.productId, nullptr, 16));
        EXPECT_EQ(read.info.minipopFormatVersion, std::stoul(model.mitFormatVersion));
        EXPECT_EQ(read.info.calibLinkGroup, std::stoul(model.calibrationLinkGroup));
        EXPECT_THAT(read.hmnNames, ElementsAreArray(Names(values)));
        EXPECT_THAT(read.mitNames, ElementsAreArray(Names(values)));
        EXPECT_EQ(read.guid, media.id);
        EXPECT_EQ(read.custom, media.Custom() ? 1u : 0u);
        EXPECT_EQ(read.parentGuid, media.Custom() ? Set().FindMedia(media.base)->id : "");
        EXPECT_EQ(read.weight, values.weight);
        EXPECT_EQ(read.thickness, values.thickness);
        EXPECT_EQ(read.calibration, media.calibration ? 1u : 0u);
        EXPECT_EQ(read.calibrationKind, media.calibration ? 1u : 0u) << "calibratable";
        EXPECT_EQ(read.mediaGroup, media.mediaGroup);
        EXPECT_EQ(read.banHidden, media.banHidden ? 1u : 0u);
        EXPECT_EQ(read.visible, media.hidden ? 0u : 1u);
        EXPECT_EQ(read.inkLevels, media.inkLevels ? 1u : 0u) << "declares custom ink levels";
        const unsigned category = static_cast<unsigned>(std::stoul(media.category));
        EXPECT_THAT(read.categories, ElementsAreArray({category, category, category}));
    }

    static testsupport::TempDir* out_;
    static bool generated_;
    static std::optional<Description>* description_;
    MediaLibrary library_;
    platform::ManualClock clock_;
    testsupport::TempDir dir_;
};

testsupport::TempDir* DemoMediaTest::out_ = nullptr;
bool DemoMediaTest::generated_ = false;
std::optional<Description>* DemoMediaTest::description_ = nullptr;

// Each model's printer, started on its generated state folder, hands out
// every media of the description with its names, flags and checksums. Every
// media comes as its MiniPOP archive; the single files of the media that
// stand out (custom, hidden, not to be hidden, the first) come on their own
// too and equal the archive's.
class DemoPrinterTest : public DemoMediaTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(DemoPrinterTest, DatabaseReadsBackThroughTheMediaLibrary)
{
    ASSERT_LT(GetParam(), Set().models.size());
    const Model& model = Set().models[GetParam()];
    testsupport::TempDir state;
    fs::copy(Out() / model.folder, state.Path(), fs::copy_options::recursive);
    testsupport::SimOptions options;
    options.state = state.Path();
    testsupport::SimProcess printer(options);
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    testsupport::TransportSettingsScope settings(printer.Port());
    const PrinterConnectInfo connect = printer.Connect();

    const std::string header = Path("pop_header.xml");
    const std::string map = Path("mit_map.xml");
    ASSERT_EQ(MEDIA(ReceivePopHeader)(&connect, header.c_str(), 0), 0u);
    ASSERT_EQ(MEDIA(ReceiveMitMapFile)(&connect, map.c_str()), 0u);
    POP_HEADER_DATA* pop = nullptr;
    ASSERT_EQ(MEDIA(ReadPopHeaderFile)(header.c_str(), &pop), 0);
    std::vector<PAPERTYPE_INFO> listed(pop->paperTypeList, pop->paperTypeList + pop->paperTypeCount);
    std::vector<std::string> keys;
    for (const PAPERTYPE_INFO& item : listed) keys.push_back(item.id);
    EXPECT_EQ(pop->productId, std::stoul(model.productId, nullptr, 16));
    EXPECT_EQ(pop->maxMediumNum, model.maxMediumNum);
    EXPECT_EQ(pop->popDbTime, model.popDbTime);
    MEDIA(ReleasePopHeaderData)(pop);

    const std::vector<const Media*> media = Set().MediaOf(model.folder);
    ASSERT_EQ(listed.size(), media.size());
    for (size_t i = 0; i < media.size(); ++i) {
        const Media& item = *media[i];
        const std::string key = item.Key();
        EXPECT_EQ(keys[i], key);
        EXPECT_EQ(listed[i].visible, item.hidden ? 0 : 1) << item.tag;

        const std::string archive = Path(item.tag + ".tar");
        ASSERT_EQ(MEDIA(ReceiveMiniPOP)(&connect, archive.c_str(), key.c_str()), 0u) << item.tag;
        EXPECT_EQ(listed[i].checksum, demomedia::MediaChecksum(testsupport::ReadFile(archive))) << item.tag;
        const fs::path files = Spread(archive, item);
        ExpectMedia(ReadSpread(archive, files, map), item, item.values, model);

        if (i != 0 && !item.Custom() && !item.hidden && !item.banHidden) continue;
        const std::string single = Path(item.tag + "-single");
        ASSERT_EQ(MEDIA(ReceiveHMNFile)(&connect, single.c_str(), key.c_str()), 0u) << item.tag;
        EXPECT_EQ(testsupport::ReadFile(single), testsupport::ReadFile(files / "HMN.xml")) << item.tag;
        ASSERT_EQ(MEDIA(ReceiveMitFile)(&connect, single.c_str(), key.c_str()), 0u) << item.tag;
        EXPECT_EQ(testsupport::ReadFile(single), testsupport::ReadFile(files / "MIT.bin")) << item.tag;
        for (uint32_t n = 1; n <= 3; ++n) {
            ASSERT_EQ(MEDIA(ReceiveHMIFile)(&connect, single.c_str(), key.c_str(), n), 0u) << item.tag;
            EXPECT_EQ(testsupport::ReadFile(single),
                      testsupport::ReadFile(files / ("HMI" + std::to_string(n) + ".xml")))
                << item.tag;
        }
    }

    // The calibration state names the model's calibration media.
    CALIBRATION_INFO* calibration = nullptr;
    int32_t count = 0;
    ASSERT_EQ(MEDIA(ReceiveCalibrationInfo)(&connect, &calibration, &count), 0u);
    std::vector<std::string> named;
    for (int32_t i = 0; i < count; ++i)
        named.push_back(calibration[i].type == 0 ? calibration[i].executed_media
                                                 : std::string(calibration[i].custom_papertype) + ">" +
                                                       calibration[i].applied_media);
    MEDIA(ReleaseCalibrationInfo)(calibration, count);
    std::vector<std::string> expected{Set().FindMedia(model.calibrationCommon)->Key()};
    if (!model.calibrationCustom.empty())
        expected.push_back(Set().FindMedia(model.calibrationCustom)->Key() + ">" +
                           Set().FindMedia(model.calibrationCustomApplied)->Key());
    EXPECT_THAT(named, ElementsAreArray(expected));

    // What it measures on its adjustment patterns, as the program receives
    // it after a line-feed adjustment or a calibration: the line-feed result,
    // which the line-feed block of its media's table holds whole, the
    // calibration target and the ink spectrum.
    const std::string lineFeed = Path("lf_adjust.bin");
    ASSERT_EQ(MEDIA(ReceiveLFAdjustResult)(&connect, lineFeed.c_str()), 0u);
    const std::vector<mitfixture::Item> items = mitfixture::BlankMediaTable({}, 2).Items();
    const auto block = std::find_if(items.begin(), items.end(),
                                    [](const mitfixture::Item& item) { return item.id == "MIT_MECHA_DEF_LF_BLOCK"; });
    ASSERT_NE(block, items.end());
    EXPECT_EQ(fs::file_size(lineFeed), block->size);
    const std::string target = Path("target.cal");
    const std::string spectrum = Path("inkspc.cal");
    ASSERT_EQ(MEDIA(ReceiveCreateCalibTargetResult)(&connect, target.c_str(), spectrum.c_str()), 0u);
    EXPECT_NE(testsupport::ReadFile(target).find(model.name), std::string::npos);
    EXPECT_NE(testsupport::ReadFile(spectrum).find(model.name), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Models, DemoPrinterTest, ::testing::Values(size_t{0}, size_t{1}));

// The maker's package unpacks, through the program's readers, to the media
// the description puts in it: its type text names its model, its MiniPOP
// members hold the package's values, and its reference POP holds the
// calibration pattern ids and the reference files.
TEST_F(DemoMediaTest, PackageUnpacksToTheDescription)
{
    const Model& model = *Set().FindModel(Set().package.model);
    const std::string plain = Path("package.tar");
    fs::copy_file(Out() / "packages" / Set().package.file, plain);
    ASSERT_EQ(TransformPackageForReading(plain), PackageTransformOutcome::Done);

    MINIPOP_INFO* info = nullptr;
    ASSERT_EQ(MEDIA(ReadMiniPOPInfo)(plain.c_str(), &info), 0u);
    EXPECT_STREQ(info->miniPopPrefix, demomedia::PackageType(model).c_str());
    EXPECT_EQ(info->type, 3);
    EXPECT_EQ(info->usbId, 0x9B02);
    EXPECT_EQ(info->minipopFormatVersion, 3);
    EXPECT_EQ(info->calibLinkGroup, 1);
    MEDIA(ReleaseMiniPopInfo)(info);
    // The other model's printer is refused the package.
    EXPECT_NE(Set().models[1].productId, model.productId);

    // The members in name order: the import rebuilds the media order from it.
    const std::vector<const Media*> media = Set().PackageMedia();
    std::vector<std::string> expected;
    for (const Media* item : media) expected.push_back("miniPOP_" + item->id + ".tar");
    expected.push_back("mit_map.xml");
    expected.push_back("refPOP_" + model.productId + ".bin");
    if (!model.maskSetId.empty()) expected.push_back(model.MaskSetFile());
    std::sort(expected.begin(), expected.end());
    ARCHIVED_PATH* paths = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(MEDIA(ReadArchivedPaths)(plain.c_str(), &paths, &count), 0u);
    std::vector<std::string> members;
    for (uint32_t i = 0; i < count; ++i) members.push_back(paths[i].path);
    MEDIA(ReleaseArchivedPaths)(paths, count);
    EXPECT_THAT(members, ElementsAreArray(expected));

    const fs::path folder = dir_.Path() / "mediaFile";
    fs::create_directories(folder);
    ASSERT_EQ(MEDIA(SpreadMiniPOP)(plain.c_str(), folder.c_str()), 0u);
    EXPECT_EQ(testsupport::ReadFile(folder / "mit_map.xml"),
              testsupport::ReadFile(Out() / model.folder / "media" / "mit_map.xml"));
    const std::string map = (folder / "mit_map.xml").string();
    for (const Media* item : media) {
        const std::string archive = (folder / ("miniPOP_" + item->id + ".tar")).string();
        const fs::path files = Spread(archive, *item);
        ExpectMedia(ReadSpread(archive, files, map), *item, item->PackageValues(), model);
        // An update differs from what the printer holds.
        const fs::path held = Out() / model.folder / "media" / "minipop" / (item->Key() + ".tar");
        EXPECT_EQ(fs::exists(held), item->package == demomedia::PackageRole::Update) << item->tag;
        if (fs::exists(held)) {
            EXPECT_NE(testsupport::ReadFile(held), testsupport::ReadFile(archive)) << item->tag;
        }
    }

    // The reference POP, as the program's package store files the package:
    // for each media group an ink set of every ink level (what saving a
    // custom media at that level takes from it), with the LUT file of each
    // purpose, and the level's patch set from the calibration list.
    testsupport::ScopedEnv tmp("TMPDIR", Path("tmp"));
    testsupport::ScopedEnv locks("TVL_LOCK_DIR", Path("locks"));
    fs::create_directories(Path("tmp"));
    fs::create_directories(Path("locks"));
    struct DataFolder {
        explicit DataFolder(const fs::path& folder) { SetDataFolderForTesting(folder); }
        ~DataFolder() { SetDataFolderForTesting(std::nullopt); }
    } dataFolder(dir_.Path() / "store");
    CMifManagementLib store;
    ASSERT_EQ(store.ReadOxlenMIF((Out() / "packages" / Set().package.file).string(),
                                 (Out() / model.folder / "media" / "mit_map.xml").string(), model.productId),
              0);
    std::set<unsigned> groups;
    for (const Media* item : Set().MediaOf(model.folder)) groups.insert(item->mediaGroup);
    ASSERT_EQ(groups, (std::set<unsigned>{1, 2, 3}));
    for (unsigned group : groups) {
        for (int level = 1; level <= 5; ++level) {
            const std::string ink = "duty" + std::to_string(level);
            SCOPED_TRACE("group " + std::to_string(group) + " " + ink);
            std::vector<std::string> files;
            std::string patchSet;
            ASSERT_EQ(store.PrepareReferencePop(model.productId, std::to_string(group), ink, "", &files, &patchSet), 0);
            EXPECT_EQ(patchSet, std::to_string(group * 10 + static_cast<unsigned>(level)));
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(fs::path(files[0]).filename(), "photo.lut");
            for (const auto& [suffix, lut] : {std::pair<std::string, std::string>{"_cad", "cad.lut"},
                                              {"_fluorescence", "fluorescence.lut"}}) {
                ASSERT_EQ(store.PrepareReferencePop(model.productId, std::to_string(group), ink, suffix, &files,
                                                    &patchSet),
                          0)
                    << suffix;
                ASSERT_EQ(files.size(), 1u);
                EXPECT_EQ(fs::path(files[0]).filename(), lut);
            }
        }
    }
}

// The compressed files the generator writes expand, through the program's
// reader, to the data they were made of, at the edges of a flag word too.
TEST(CompressedFileWriterTest, ProgramReaderExpandsWhatItWrites)
{
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{4099}}) {
        std::string data;
        for (size_t i = 0; i < size; ++i) data.push_back(static_cast<char>((i * 31 + 7) & 0xFF));
        const std::string file = demomedia::CompressedFileOf(data);
        std::vector<uint8_t> out;
        ASSERT_TRUE(ExpandCompressedData({reinterpret_cast<const uint8_t*>(file.data()), file.size()}, out)) << size;
        EXPECT_EQ(std::string(out.begin(), out.end()), data) << size;
    }
}

// What the demo needs of the description: enough media of every kind on the
// package's model, a second model, new and updated media in the package.
TEST(DemoMediaDescriptionTest, HoldsWhatTheDemoShows)
{
    std::string error;
    const std::optional<Description> set = demomedia::ReadDescription(DescriptionFile(), error);
    ASSERT_TRUE(set.has_value()) << error;
    // Each printer gives a search the model name of the program's model
    // table for its product id, as a printer of the model does: a search
    // for the package's model finds it.
    for (const Model& model : set->models) {
        const auto table = PrinterModelTable();
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const PrinterModelRow& r) { return r.usbProductId == model.productId; });
        ASSERT_NE(row, table.end()) << model.folder;
        EXPECT_EQ(model.name, row->modelName) << model.folder;
    }
    const std::string& packageModel = set->package.model;
    const std::vector<const Media*> media = set->MediaOf(packageModel);
    EXPECT_GE(media.size(), 30u);
    std::set<std::string> categories;
    size_t custom = 0, hidden = 0, calibration = 0, added = 0, updated = 0;
    for (const Media* item : media) {
        categories.insert(item->category);
        custom += item->Custom();
        hidden += item->hidden;
        calibration += item->calibration;
    }
    for (const Media* item : set->PackageMedia()) {
        added += item->package == demomedia::PackageRole::New;
        updated += item->package == demomedia::PackageRole::Update && item->update.has_value();
    }
    EXPECT_GE(categories.size(), 10u);
    EXPECT_GE(custom, 3u);
    EXPECT_GE(hidden, 3u);
    EXPECT_GE(calibration, 10u);
    EXPECT_GE(added, 2u);
    EXPECT_GE(updated, 2u);
    ASSERT_EQ(set->models.size(), 2u);
    EXPECT_NE(set->models[0].productId, set->models[1].productId);
    // A custom media declares the ink levels of its base media, as one the
    // program makes from it does: Studio Glossy's base has levels.
    EXPECT_TRUE(set->FindMedia("CUSTGLOSSY")->inkLevels);
    // The maker's special calibration media, on the model that treats it so.
    const Media* special = set->FindMedia("CALREF");
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->id, "00000000-0000-0000-0000-000000004028");
    EXPECT_EQ(set->FindModel(packageModel)->productId, "9B02");
}

// Faults of a hand-edited description are named, not written.
TEST(DemoMediaDescriptionTest, FaultsAreNamed)
{
    const std::string model =
        "[model M]\nproduct_id=9B02\nname=n\nserial=s\nmit_format_version=03\ncalibration_link_group=01\n"
        "minipop_version=01\npop_db_time=1\nmax_medium_num=10\n[package]\nmodel=M\nfile=p.am1x\n"
        "reference_pop=r\n";
    const std::string names = "names=a|b|c|d|e|f|g|h|i|j\n";
    const std::string media = "[media A]\nid=1\nprinters=M\ncategory=01\nhmi=photo\nmedia_group=1\nweight=1\n"
                              "thickness=1\n";
    struct Case {
        std::string text;
        std::string error;  // a part of the message; empty: the description is good
    } cases[] = {
        {model + media + names, ""},
        {model + media + "names=a|b|c|d|e|f|g|h|i\n", "ten names"},
        {model + media + "names=a|b|c|d|e|f|g|h|i|j|k\n", "ten names"},
        {model + media + "names=a||c|d|e|f|g|h|i|j\n", "no name for EN"},
        {model + media + names + "[media B]\nid=1\ncategory=01\nhmi=film\nmedia_group=1\nweight=1\nthickness=1\n" +
             names,
         "not unique"},
        {model + media + names + "base=X\n", "custom media"},
        {model + media + names + "[media C]\nid=2\ncategory=14\nbase=A\nink_levels=yes\nhmi=photo\nmedia_group=1\n"
                                 "weight=1\nthickness=1\n" + names,
         "ink levels of its base"},
        {model + media + names + "[media C]\nid=2\ncategory=14\nbase=X\nhmi=photo\nmedia_group=1\nweight=1\n"
                                 "thickness=1\n" + names,
         "base names no media"},
        {model + media + names + "package=new\n", "new media of the package"},
        {model + media + names + "[update A]\nweight=2\n", "names no media of the package"},
        {model + "[media A]\nid=../x\nprinters=M\ncategory=01\nhmi=photo\nmedia_group=1\nweight=1\nthickness=1\n" +
             names,
         "id holds"},
        {model + "[media A]\nid=1\nprinters=M\ncategory=1\nhmi=photo\nmedia_group=1\nweight=1\nthickness=1\n" +
             names,
         "category is not a number"},
        {model + "[media A]\nid=1\nprinters=M\ncategory=01\nhmi=photo\nmedia_group=1\nweight=70000\n"
                 "thickness=1\n" + names,
         "weight is out of range"},
        {model + media + names + "[media D]\nid=3\nprinters=N\ncategory=01\nhmi=photo\nmedia_group=1\nweight=1\n"
                                 "thickness=1\n" + names,
         "unknown model N"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        testsupport::WriteFile(dir.Path() / "d.ini", c.text);
        std::string error;
        const bool read = demomedia::ReadDescription(dir.Path() / "d.ini", error).has_value();
        EXPECT_EQ(read, c.error.empty()) << c.text << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
