// A printer of the demo media set (model WQ-4400) served by the simulator
// and read by a printer media presenter as the program reads it: POP
// header, MIT map and the media a test names. The demo set is generated
// once per test program; each test gets its own copy of the printer's state
// and its own work folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/custom_media/custom_media.h"
#include "common/foundation/program_libraries.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"

namespace customtest {

namespace fs = std::filesystem;

// Media of the demo set (sim/demo_media/demo_media.ini).
inline constexpr const char* kGlossyPhoto = "00000000-0000-0000-0000-000000000122";  // PGPP250, photo + proof
inline constexpr const char* kGlossyPhoto170 = "00000000-0000-0000-0000-000000000121"; // also on the second model
inline constexpr const char* kClearFilm = "00000000-0000-0000-0000-000000000161";    // film, one purpose
inline constexpr const char* kPlainPaper = "00000000-0000-0000-0000-000000000101";   // document
inline constexpr const char* kCustomGlossy = "5F2C1A7E-3B4D-4E8A-9C21-0A1B2C3D4E01"; // custom, base PGPP250

inline std::string Key(const std::string& id)
{
    return kCustomMediaKeyPrefix + id;
}

class DemoPrinterFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        demo_ = new testsupport::TempDir;
        const testsupport::CommandResult run = testsupport::RunCommand(
            {(testsupport::BinaryFolder() / "tvl-demo-media").string(), "--out", demo_->Path().string()});
        generated_ = run.exitCode == 0;
    }
    static void TearDownTestSuite()
    {
        delete demo_;
        demo_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(generated_) << "tvl-demo-media failed";
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        fs::copy(demo_->Path() / "WQ-4400", State(), fs::copy_options::recursive);
    }
    void TearDown() override
    {
        presenter.reset();
        settings_.reset();
        printer_.reset();
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    // The second printer of the demo set instead of the first.
    void UseSecondModel()
    {
        fs::remove_all(State());
        fs::copy(demo_->Path() / "WQ-2400", State(), fs::copy_options::recursive);
        productId_ = "9B15";
    }

    fs::path State() const { return dir / "state"; }
    fs::path Archive(const std::string& id) const { return State() / "media" / "minipop" / (Key(id) + ".tar"); }
    fs::path WorkFolder() const { return dir / "root" / "printer"; }

    // Adds files to the media folder of one of the printer's archives
    // before the printer starts.
    void AddToPrinterArchive(const std::string& id, const std::map<std::string, std::string>& files,
                             const std::function<void(const fs::path& mediaFolder)>& change = {})
    {
        const fs::path spread = dir / ("spread-" + id);
        fs::create_directories(spread);
        std::map<int32_t, std::string> fields;
        ASSERT_EQ(SpreadMiniPopFiles(Archive(id).string(), spread.string(), fields), 0);
        for (const auto& [name, content] : files) {
            testsupport::WriteFile(spread / ("miniPOP_" + id) / name, content);
        }
        if (change) change(spread / ("miniPOP_" + id));
        fs::remove(Archive(id));
        ASSERT_EQ(ArchiveMiniPopFiles(spread.string(), Archive(id).string(), fields[MINIPOP_FIELD_TYPE_TEXT], true),
                  0);
    }

    // Starts the printer and reads its POP header, MIT map and the media
    // (every media of the printer when `ids` is kAllMedia).
    static inline const std::vector<std::string> kAllMedia{"*"};
    void StartPrinter(std::vector<std::string> ids, bool rollInputBin = true)
    {
        testsupport::SimOptions options;
        options.state = State();
        printer_ = std::make_unique<testsupport::SimProcess>(options);
        ASSERT_TRUE(printer_->Started()) << printer_->StartError();
        settings_ = std::make_unique<testsupport::TransportSettingsScope>(printer_->Port());
        presenter = std::make_unique<CPrinterMediaPresenter>(Record(), (dir / "root").string(),
                                                             WorkFolder().string(), rollInputBin, false);
        ASSERT_EQ(presenter->ReceivePopHeaderFile(), 0u);
        ASSERT_EQ(presenter->ReceiveMitMapFile(), 0u);
        presenter->PutMitMapPath((WorkFolder() / "mediaFile" / "mit_map.xml").string());
        std::vector<std::string> keys;
        for (const std::string& id : ids) keys.push_back(Key(id));
        if (ids == kAllMedia) keys = presenter->GetMediaDataStore().GetPopHeader().GetMediaOrder();
        for (const std::string& key : keys) ASSERT_EQ(presenter->ReceiveMiniPopFile(key, LANGUAGE_EN), 0u) << key;
    }

    testsupport::SimProcess& Printer() { return *printer_; }
    static CPrinterDiscoverData Record()
    {
        CPrinterDiscoverData record;
        record.SetItem(kDiscoverItemDeviceName, "Oxlen WQ-4400 Simulator");
        record.SetItem(kDiscoverItemSerialNumber, "SIMQ440001");
        record.SetItem(kDiscoverItemPort, "127.0.0.1");
        record.SetItem(kDiscoverItemPortType, "1");
        return record;
    }

    // Sets MIT values in a media's MIT file as the printer holds it. A
    // maker's media has no parent, so those two items stay out of the write.
    void SetPrinterMitValues(const fs::path& mediaFolder, const std::map<int, std::string>& values)
    {
        const std::string map = (State() / "media" / "mit_map.xml").string();
        const std::string mit = (mediaFolder / "MIT.bin").string();
        MitItemMask mask;
        GetMitParameterReadFlag(productId_, &mask);
        CMiniPOP media;
        ASSERT_EQ(ReadMitData(media, map, mit, productId_, mask, LANGUAGE_ALL), 0);
        for (const auto& [id, value] : values) media.GetMitData().SetStringParam(CMitData::MitParamId(id), value);
        GetMitParameterFlag(productId_, &mask);
        mask.groupA &= ~uint64_t{0xC};
        ASSERT_EQ(WriteMitData(media, map, mit, productId_, mask, LANGUAGE_ALL), 0);
    }

    std::string Mit(const std::string& key, int id) const
    {
        std::string value;
        EXPECT_EQ(presenter->PullMitParam(key, CMitData::MitParamId(id), value), 0u) << key << " " << id;
        return value;
    }
    CMiniPOP Media(const std::string& key) const
    {
        CMiniPOP media;
        EXPECT_EQ(presenter->PullMiniPop(key, media), 0u) << key;
        return media;
    }

    testsupport::TempDir dir;
    std::unique_ptr<CPrinterMediaPresenter> presenter;

private:
    static inline testsupport::TempDir* demo_ = nullptr;
    static inline bool generated_ = false;
    std::string productId_ = "9B02";
    std::unique_ptr<testsupport::SimProcess> printer_;
    std::unique_ptr<testsupport::TransportSettingsScope> settings_;
};

}  // namespace customtest
