// Step 4's presenter with a scripted page and media: the picture checks,
// the control states, the options it reports, and Finish registering the
// table (or restoring the media when it cannot).

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <filesystem>

#include "colormatch_fixtures.h"
#include "common/colourmatch/cct_step4.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

struct FakeStep4View : IEditCustomCctStep4View {
    CEditCustomCctStep4Presenter* presenter = nullptr;
    int imageType = IMAGE_TYPE_DEFAULT_CHART;
    std::string imagePath;
    std::string browsed;
    std::map<std::string, bool> enabled;
    std::vector<CctMessageText> messages;
    std::vector<CctMessageText> errors;
    std::array<int, 5> options{};  // cyan, magenta, yellow, brightness, contrast
    std::array<bool, 10> optionFlags{};
    int optionResult = 1;
    int resets = 0;
    std::function<int()> registration;

    void SetPresenter(CEditCustomCctStep4Presenter* p) override { presenter = p; }
    void SetImageType(int type) override { imageType = type; }
    void SetGuideText(const std::string&) override {}
    int GetImageType() override { return imageType; }
    std::string GetImagePath() override { return imagePath; }
    void SetImagePath(const std::string& path) override { imagePath = path; }
    void EnableBrowse(bool e) override { enabled["browse"] = e; }
    void EnableImagePath(bool e) override { enabled["path"] = e; }
    void EnablePrint(bool e) override { enabled["print"] = e; }
    void EnablePreview(bool e) override { enabled["preview"] = e; }
    void EnableFinish(bool e) override { enabled["finish"] = e; }
    std::string BrowseImageFile() override { return browsed; }
    int ShowPreview(const PreviewImagePaths&) override { return 1; }
    int ShowOptionDialog(std::array<int, 10>* flags) override
    {
        if (optionResult == 1) presenter->SetOptionFlags(flags, optionFlags);
        return optionResult;
    }
    int ShowMessage(const CctMessageText& text, uint32_t) override
    {
        messages.push_back(text);
        return 1;
    }
    int ShowMessageBox(const CctMessageText& text, uint32_t) override
    {
        errors.push_back(text);
        return 1;
    }
    bool RunPreviewGeneration() override { return presenter->GeneratePreviewImages(); }
    int RunTestPrint() override { return kCctTableFailure; }
    int RunRegistration() override
    {
        if (registration) return registration();
        const int code = presenter->CreateColorMatchingTable(0);
        if (code == kCctTableSuccess) presenter->ApplyKeepOnlySelected();
        return code;
    }
    int GetOptionCyan() override { return options[0]; }
    int GetOptionMagenta() override { return options[1]; }
    int GetOptionYellow() override { return options[2]; }
    int GetOptionBrightness() override { return options[3]; }
    int GetOptionContrast() override { return options[4]; }
    void ResetOptions() override { ++resets; }
    int DoModal() override { return 1; }
};

struct FakeStep4Media : ICctStep4Media {
    std::string folder;
    std::string radoda;
    int restores = 0;
    std::vector<std::pair<int, int>> keeps;
    std::string MiniPopDirPath(int) override { return folder; }
    std::string RadodaFilePath(int) override { return radoda; }
    bool RestoreMiniPop() override
    {
        ++restores;
        return true;
    }
    bool KeepOnlySelectedQuality(int priority, int quality) override
    {
        keeps.emplace_back(priority, quality);
        return true;
    }
    std::optional<std::filesystem::path> TempFolder() override { return std::nullopt; }
    std::filesystem::path ProgramFolder() override { return "/nonexistent"; }
};

constexpr uint32_t kPhotoMiddle = 0x0484AC00;

class CctStep4Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmtest::Radoda r;
        r.keys = {{kPhotoMiddle | 0x11, 7}};
        r.maps = {{7, 1}, {7, 2}};
        r.names = {"CM_A.lut", "CM_B.lut"};
        testsupport::WriteFile(dir / "media.radoda", r.Bytes());
        std::filesystem::create_directories(dir / "miniPOP_X");
        media.folder = (dir / "miniPOP_X").string();
        media.radoda = (dir / "media.radoda").string();
    }
    TempDir dir;
    FakeStep4View view;
    FakeStep4Media media;
    cmtest::Gamut target{cmtest::SrgbList(9, 1.0f)};
    cmtest::Gamut device{cmtest::SrgbList(9, 0.6f)};
};

TEST_F(CctStep4Test, ControlsFollowTheImageChoice)
{
    CEditCustomCctStep4Presenter presenter(&view, media);
    EXPECT_EQ(view.presenter, &presenter);
    EXPECT_EQ(view.resets, 1);
    struct Case {
        int type;
        const char* path;
        bool finish, browse, print;
    } cases[] = {
        {IMAGE_TYPE_DEFAULT_CHART, "", true, false, true},
        {IMAGE_TYPE_USER_IMAGE, "", false, true, false},
        {IMAGE_TYPE_USER_IMAGE, "/x.tif", true, true, true},
    };
    for (const Case& c : cases) {
        view.imageType = c.type;
        view.imagePath = c.path;
        presenter.UpdateFinish();
        presenter.UpdateBrowse();
        presenter.UpdateImagePath();
        presenter.UpdatePrint();
        presenter.UpdatePreview();
        EXPECT_EQ(view.enabled["finish"], c.finish) << c.type << c.path;
        EXPECT_EQ(view.enabled["browse"], c.browse) << c.type << c.path;
        EXPECT_EQ(view.enabled["path"], c.browse) << c.type << c.path;
        EXPECT_EQ(view.enabled["print"], c.print) << c.type << c.path;
        EXPECT_EQ(view.enabled["preview"], c.print) << c.type << c.path;
    }
}

TEST_F(CctStep4Test, BrowseChecksTheUsersPicture)
{
    CEditCustomCctStep4Presenter presenter(&view, media);
    view.imageType = IMAGE_TYPE_USER_IMAGE;
    testsupport::WriteFile(dir / "picture.jpg", "x");
    testsupport::WriteFile(dir / "notrgb.tif", "II*\0garbage");
    view.browsed = (dir / "picture.jpg").string();
    presenter.OnBrowse();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(std::get<uint32_t>(view.errors[0]), IDS_ECC_CCT_MSG_NOT_TIFF);
    EXPECT_EQ(view.imagePath, view.browsed);

    view.imagePath.clear();
    view.browsed = (dir / "notrgb.tif").string();
    presenter.OnBrowse();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(std::get<uint32_t>(view.messages[0]), IDS_ECC_CCT_MSG_TIFF_FORMAT);
    EXPECT_TRUE(view.imagePath.empty());

    view.browsed.clear();
    presenter.OnBrowse();
    EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(CctStep4Test, OptionsAreReportedInTheLogsTerms)
{
    CEditCustomCctStep4Presenter presenter(&view, media);
    view.options = {-10, 0, 3, 7, -50};
    view.optionFlags[0] = true;
    view.optionFlags[9] = true;
    view.optionResult = 2;
    presenter.OnOption();  // cancelled: nothing changes
    EXPECT_EQ(presenter.OptionFlags(), (std::array<int, 10>{}));
    view.optionResult = 1;
    presenter.OnOption();
    std::array<std::string, 5> texts;
    std::array<int, 10> flags{};
    ASSERT_TRUE(presenter.GetOptionSettings(&texts, &flags));
    EXPECT_EQ(texts, (std::array<std::string, 5>{"-10", "0", "3", "7", "-50"}));
    EXPECT_EQ(flags, (std::array<int, 10>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(presenter.GetOptionSettings(nullptr, &flags));
}

TEST_F(CctStep4Test, FinishWritesTheLutFilesAndKeepsOnlyTheSelectedQuality)
{
    CEditCustomCctStep4Presenter presenter(&view, media);
    presenter.SetSrcGamut(&target.record);
    presenter.SetDstGamut(&device.record);
    presenter.SetPriority(0);
    presenter.SetSelectedQuality(-1);  // none: the middle quality's files
    presenter.SetKeepOnlySelected(true);
    EXPECT_TRUE(presenter.OnFinish());
    EXPECT_TRUE(std::filesystem::exists(dir / "miniPOP_X" / "CM_A.lut"));
    EXPECT_TRUE(std::filesystem::exists(dir / "miniPOP_X" / "CM_B.lut"));
    EXPECT_EQ(media.keeps, (std::vector<std::pair<int, int>>{{0, -1}}));
    EXPECT_EQ(media.restores, 0);
    // Finish again with nothing changed reuses the table.
    EXPECT_TRUE(presenter.OnFinish());
    EXPECT_EQ(presenter.Tables().EngineRuns(), 1);
}

TEST_F(CctStep4Test, FailedRegistrationRestoresTheMediaAndSaysWhy)
{
    struct Case {
        const char* what;
        std::function<void(CEditCustomCctStep4Presenter&)> arrange;
        uint32_t message;
    } cases[] = {
        {"no LUT file for the condition", [](CEditCustomCctStep4Presenter& p) { p.SetPriority(3); },
         IDS_ECC_CCT_MSG_REGISTER_FAILED},
        {"second LUT file not writable",
         [this](CEditCustomCctStep4Presenter&) { std::filesystem::create_directories(dir / "miniPOP_X" / "CM_B.lut"); },
         IDS_ECC_CCT_MSG_REGISTER_FAILED},
    };
    for (const Case& c : cases) {
        FakeStep4View caseView;
        FakeStep4Media caseMedia = media;
        CEditCustomCctStep4Presenter presenter(&caseView, caseMedia);
        presenter.SetSrcGamut(&target.record);
        presenter.SetDstGamut(&device.record);
        presenter.SetSelectedQuality(2);
        c.arrange(presenter);
        EXPECT_FALSE(presenter.OnFinish()) << c.what;
        EXPECT_EQ(caseMedia.restores, 1) << c.what;
        ASSERT_EQ(caseView.messages.size(), 1u) << c.what;
        EXPECT_EQ(std::get<uint32_t>(caseView.messages[0]), c.message) << c.what;
        EXPECT_TRUE(caseMedia.keeps.empty()) << c.what;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "miniPOP_X" / "CM_A.lut"));

    // The engine refusing the gamuts is told apart.
    CEditCustomCctStep4Presenter refused(&view, media, [](auto...) { return CCMATCH_INVALID_GAMUT; });
    refused.SetSrcGamut(&target.record);
    refused.SetDstGamut(&device.record);
    EXPECT_FALSE(refused.OnFinish());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(std::get<uint32_t>(view.messages[0]), IDS_ECC_CCT_MSG_TABLE_REFUSED);
}

}  // namespace
