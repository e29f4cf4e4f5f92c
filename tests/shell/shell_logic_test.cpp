// The shell's decisions without windows: the main window's placement and
// column widths, the two confirmations with their remembered answers, the
// licence agreement's answers, the web manual's request and the companion
// library's probe.

#include <gtest/gtest.h>

#include "common/analytics/ga_sdk_wrapper.h"
#include "common/foundation/operating_mode.h"
#include "common/foundation/registry_settings.h"
#include "common/shell/confirmation.h"
#include "common/shell/frame_placement.h"
#include "common/shell/licence_agreement_presenter.h"
#include "common/shell/main_menu.h"
#include "tests/support/test_support.h"
#include "tvl_version.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    platform::SettingsStore Store() const { return platform::SettingsStore::Default(); }

    testsupport::TempDir dir_;
    testsupport::ScopedEnv user_{"TVL_CONFIG_HOME", (dir_ / "user").string()};
    testsupport::ScopedEnv machine_{"TVL_MACHINE_CONFIG_DIR", (dir_ / "machine").string()};
};

TEST(PlacementTest, RestoredOnlyWithARightAndABottom)
{
    struct Case {
        StoredPlacement stored;
        bool restored;
    };
    const Case cases[] = {
        {{}, false},                             // first run
        {{10, 20, 0, 700, 1}, false},            // no right
        {{10, 20, 900, 0, 1}, false},            // no bottom
        {{0, 0, 900, 700, 1}, true},             // at the screen's corner
        {{10, 20, 900, 700, kShowMaximized}, true},
    };
    for (const Case& c : cases) {
        const std::optional<WindowPlacement> placement = PlacementToRestore(c.stored);
        ASSERT_EQ(placement.has_value(), c.restored) << c.stored.right << "," << c.stored.bottom;
        if (!placement) continue;
        EXPECT_EQ(placement->showCmd, c.stored.showCmd);
        EXPECT_EQ(placement->normalPosition.right, static_cast<int32_t>(c.stored.right));
    }
    for (uint32_t show : {kShowNormal, kShowMinimized, kShowMaximized}) {
        WindowPlacement current;
        current.showCmd = show;
        EXPECT_EQ(PlacementToSave(current).showCmd, show == kShowMinimized ? kShowNormal : show);
    }
}

TEST_F(SettingsTest, APlacementSavedIsThePlacementRead)
{
    WindowPlacement placement;
    placement.showCmd = kShowMaximized;
    placement.normalPosition = {30, 40, 1230, 940};
    ASSERT_TRUE(SaveWindowPlacement(PlacementToSave(placement)));
    const std::optional<WindowPlacement> read = PlacementToRestore(ReadStoredPlacement());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->showCmd, kShowMaximized);
    EXPECT_EQ(read->normalPosition.left, 30);
    EXPECT_EQ(read->normalPosition.bottom, 940);
}

TEST(PlacementTest, OnlyTheMediaListWidens)
{
    // 13 + 202 + 6 + 13 = 234 for the others, four gaps.
    EXPECT_EQ(MediaListColumnWidth(850, 0), 616);
    EXPECT_EQ(MediaListColumnWidth(1250, 4), 1000);
    EXPECT_EQ(MediaListColumnWidth(600, 4), kMediaListMinWidth);
    EXPECT_EQ(MediaListColumnWidth(0, 4), kMediaListMinWidth);
}

class ScriptedConfirmation : public IConfirmationDialog {
public:
    ScriptedConfirmation(bool ok, bool ticked) : ok_(ok), ticked_(ticked) {}
    bool Run(bool& ticked) override
    {
        ++shown;
        ticked = ticked_;
        return ok_;
    }
    int shown = 0;

private:
    bool ok_;
    bool ticked_;
};

TEST_F(SettingsTest, OnlyAConfirmationIsRemembered)
{
    struct Case {
        bool ok;
        bool ticked;
        bool goesOn;
        std::optional<uint32_t> stored;  // nullopt: nothing
        bool askedNextTime;
    };
    const Case cases[] = {
        {true, true, true, kConfirmationRemembered, false},
        {true, false, true, kConfirmationAsk, true},
        // A refusal is never kept as a permission, box ticked or not.
        {false, true, false, std::nullopt, true},
        {false, false, false, std::nullopt, true},
    };
    for (ConfirmationKind kind : {ConfirmationKind::UpdatePrinterDriverMedia, ConfirmationKind::ConnectInternet}) {
        const char* value = TextsOf(kind).valueName;
        for (const Case& c : cases) {
            Store().DeleteValue(platform::Hive::CurrentUser, kProductUserKey, value);
            ScriptedConfirmation first(c.ok, c.ticked);
            EXPECT_EQ(OpenConfirmation(kind, first), c.goesOn) << value << " ok " << c.ok << " ticked " << c.ticked;
            EXPECT_EQ(first.shown, 1);
            EXPECT_EQ(Store().ReadDword(platform::Hive::CurrentUser, kProductUserKey, value), c.stored) << value;

            ScriptedConfirmation next(false, false);
            EXPECT_EQ(OpenConfirmation(kind, next), !c.askedNextTime);
            EXPECT_EQ(next.shown, c.askedNextTime ? 1 : 0);
        }
    }
}

class ConsentRecorder : public GaSdkWrapper {
public:
    int SetConsent(bool accept) override
    {
        answers.push_back(accept);
        return kOk;
    }
    std::vector<bool> answers;
};

class LicenceView : public ILicenceAgreementView {
public:
    void SetPresenter(CLicenceAgreementPresenter* p) override { presenter = p; }
    WindowHandle GetHwnd() override { return nullptr; }
    CLicenceAgreementPresenter* presenter = nullptr;
};

TEST(LicenceAgreementTest, TheAnswersBecomeTheConsentAndThePresenterDetaches)
{
    ConsentRecorder analytics;
    LicenceView view;
    {
        CLicenceAgreementPresenter presenter(view, analytics);
        ASSERT_EQ(view.presenter, &presenter);
        view.presenter->Agree();
        view.presenter->Disagree();
    }
    EXPECT_EQ(view.presenter, nullptr);
    EXPECT_EQ(analytics.answers, (std::vector<bool>{true, false}));
}

TEST_F(SettingsTest, TheWebManualRequestOfTheMainWindow)
{
    WebManualRequest request = MainWindowWebManual(1041);
    EXPECT_EQ(request.baseUrl, "https://manual.oxlen.example/redirect?");
    EXPECT_EQ(request.versionPart, std::string("SFV=") + TVL_VERSION_TEXT);  // no "Appver": the build's own
    EXPECT_EQ(request.language, 1041);

    Store().WriteString(platform::Hive::LocalMachine, kProductMachineKey, "Appver", "3.0.1");
    Store().WriteString(platform::Hive::LocalMachine, kProductMachineKey, "WebManualUrl", "https://m.example/r?");
    request = MainWindowWebManual(1033);
    EXPECT_EQ(request.baseUrl, "https://m.example/r?");
    EXPECT_EQ(request.versionPart, "SFV=3.0.1");
    EXPECT_EQ(request.separator, "&");
    EXPECT_EQ(request.functionPart, "FNC=TVL");
    EXPECT_EQ(request.countryPart, "CTV=CO");
    EXPECT_EQ(request.contentPart, "CTN=TVL%2FTop.html");
}

TEST(OperatingModeTest, OnlyACompanionThatAnswersBothStepsGrantsModeOne)
{
    const std::filesystem::path companions = testsupport::BinaryFolder().parent_path() / "tests" / "companions";
    struct Case {
        const char* folder;
        int mode;
    };
    const Case cases[] = {
        {"missing", 0},        // no library
        {"identify_only", 0},  // the second export is missing
        {"flag_unset", 0},     // the right answer without the flag
        {"granted", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OperatingMode::Probe(companions / c.folder / "libqunptvl.so"), c.mode) << c.folder;
#if TVL_COMPANION_BUILT
    // The product's own, beside the program.
    EXPECT_EQ(OperatingMode::Probe(testsupport::BinaryFolder() / "libqunptvl.so"), 1);
#endif

    uint8_t guid[16];
    EXPECT_TRUE(OperatingMode::ParseGuid("6F1C2A9E-3B57-4D0A-9C84-2E71B05D93F6", guid));
    EXPECT_EQ(guid[0], 0x6F);
    EXPECT_EQ(guid[15], 0xF6);
    EXPECT_FALSE(OperatingMode::ParseGuid("6f1c2a9e-3b57-4d0a-9c84-2e71b05d93f", guid));
    EXPECT_FALSE(OperatingMode::ParseGuid("6f1c2a9e+3b57-4d0a-9c84-2e71b05d93f6", guid));
    EXPECT_FALSE(OperatingMode::ParseGuid("6f1c2a9e-3b57-4d0a-9c84-2e71b05d93gx", guid));
}

}  // namespace
