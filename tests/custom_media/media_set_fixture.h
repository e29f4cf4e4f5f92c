// The two printers of the demo media set as media sets in memory, read from
// their generated state folders through the media presenter (no printer
// runs): every media's archive copied into the set's own work folder and
// read with ReadMiniPOP, as a package or backup is read. The demo set is
// the one the build generates for the custom media tests; tests only read
// it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_document.h"
#include "common/foundation/program_libraries.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "tests/support/test_support.h"

namespace mediasets {

namespace fs = std::filesystem;

// Models and media of sim/demo_media/demo_media.ini.
inline constexpr const char* kModelA = "WQ-4400";  // 9B02
inline constexpr const char* kModelB = "WQ-2400";  // 9B15
inline constexpr const char* kEnhancedMatte = "00000000-0000-0000-0000-000000000141";  // on both
inline constexpr const char* kSemigloss = "00000000-0000-0000-0000-000000000131";      // on both
inline constexpr const char* kGalleryMatte = "5F2C1A7E-3B4D-4E8A-9C21-0A1B2C3D4E02";   // custom, base EMATTE

inline std::string Key(const std::string& id)
{
    return kCustomMediaKeyPrefix + id;
}

// A media set (or a printer's, for the operations that need a printer media
// presenter; no printer is asked) whose model the test names, as an import
// would set it.
template <class Presenter>
class ModelSet : public Presenter {
public:
    ModelSet(const std::string& workFolder, const std::string& usbProductId)
        : Presenter(CPrinterDiscoverData{}, workFolder, workFolder, true, false)
    {
        this->UsbProductIdText() = usbProductId;
        CPopHeader header;
        header.SetMaxMediumNum(120);
        this->Store().SetPopHeader(header);
    }
};
using MediaSet = ModelSet<CMediaPresenter>;
using PrinterSet = ModelSet<CPrinterMediaPresenter>;

// A document that answers the drying times a test gives it.
class FakeDocument : public ICustomMediaDocument {
public:
    std::string GetAddPresenterKey() const override { return addKey; }
    CMediaPresenter* GetPrinterMediaPresenter(const std::string& key) override
    {
        const auto found = presenters.find(key);
        return found == presenters.end() ? nullptr : found->second;
    }
    bool GetDryTimeValues(std::vector<int32_t>& values) const override
    {
        values = dryTimes;
        return !dryTimes.empty();
    }
    void SetBaseMediaIsOriginal(bool original) override { baseMediaIsOriginal = original; }

    std::string addKey;
    std::map<std::string, CMediaPresenter*> presenters;
    std::vector<int32_t> dryTimes{0, 5, 10, 30};
    bool baseMediaIsOriginal = false;
};

using testsupport::OutputRgbProfile;

class MediaSetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(DemoFolder() / "generated.stamp")) << "the demo media set was not generated";
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        SetCustomMediaDocument(&document);
    }
    void TearDown() override
    {
        SetCustomMediaDocument(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    static fs::path DemoFolder() { return TVL_CUSTOM_MEDIA_DEMO; }
    static fs::path ModelArchives(const std::string& model) { return DemoFolder() / model / "media" / "minipop"; }

    // Puts files into the media folder of one archive of the model, in
    // this test's copy of the model's archives (made on first use).
    void AddToArchive(const std::string& model, const std::string& id, const std::map<std::string, std::string>& files)
    {
        const fs::path archive = Archives(model) / (Key(id) + ".tar");
        const fs::path spread = dir / ("spread-" + id);
        fs::remove_all(spread);
        fs::create_directories(spread);
        std::map<int32_t, std::string> fields;
        ASSERT_EQ(SpreadMiniPopFiles(archive.string(), spread.string(), fields), 0);
        for (const auto& [name, content] : files) testsupport::WriteFile(spread / ("miniPOP_" + id) / name, content);
        fs::remove(archive);
        ASSERT_EQ(ArchiveMiniPopFiles(spread.string(), archive.string(), fields[MINIPOP_FIELD_TYPE_TEXT], true), 0);
    }

    static std::string UsbProductId(const std::string& model) { return model == kModelA ? "9B02" : "9B15"; }

    // The model's media read into a new set whose work folder is `root`.
    std::unique_ptr<MediaSet> Load(const std::string& model, const fs::path& root)
    {
        auto set = std::make_unique<MediaSet>(root.string(), UsbProductId(model));
        Fill(*set, model, root);
        return set;
    }
    std::unique_ptr<PrinterSet> LoadPrinter(const std::string& model, const fs::path& root)
    {
        auto set = std::make_unique<PrinterSet>(root.string(), UsbProductId(model));
        Fill(*set, model, root);
        return set;
    }

    void Fill(CMediaPresenter& set, const std::string& model, const fs::path& root)
    {
        const fs::path archives = root / "mediaFile";
        fs::create_directories(archives);
        const fs::path mitMap = archives / "mit_map.xml";
        fs::copy_file(DemoFolder() / model / "media" / "mit_map.xml", mitMap);
        set.PutMitMapPath(mitMap.string());
        for (const fs::path& archive : SortedArchives(Archives(model))) {
            const fs::path copy = archives / archive.filename();
            fs::copy_file(archive, copy);
            CMiniPOP media(copy.string(), "");
            EXPECT_EQ(set.ReadMiniPOP(copy.string(), mitMap.string(), media, LANGUAGE_EN), 0) << archive;
            EXPECT_EQ(set.AddMiniPop(media), 0u) << archive;
        }
    }

    // This test's copy of the model's archives.
    fs::path Archives(const std::string& model)
    {
        const fs::path copy = dir / "archives" / model;
        if (!fs::exists(copy)) {
            fs::create_directories(copy);
            for (const fs::path& archive : SortedArchives(ModelArchives(model))) {
                fs::copy_file(archive, copy / archive.filename());
            }
        }
        return copy;
    }

    static std::vector<fs::path> SortedArchives(const fs::path& folder)
    {
        std::vector<fs::path> archives;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) archives.push_back(entry.path());
        std::sort(archives.begin(), archives.end());
        return archives;
    }

    testsupport::TempDir dir;
    FakeDocument document;
};

// Every file below the folder with its bytes: a picture of a folder to
// compare before and after an operation.
inline std::map<std::string, std::string> FolderContents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).generic_string();
        contents[relative] = entry.is_directory() ? "<folder>" : testsupport::ReadFile(entry.path());
    }
    return contents;
}

}  // namespace mediasets
