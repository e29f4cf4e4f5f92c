// Start-up as one table: each row stages the outside world (launch mode,
// single-instance lock, missing libraries, the user's language, the
// companion library, the stored consent, a display) and checks the exit
// code, the messages in order and the windows shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/operating_mode.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "tests/analytics/analytics_test_support.h"
#include "tests/analytics/fake_sdk.h"
#include "tests/support/test_support.h"
#include "win/TVL/tvl_app.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBuiltIn =
    "A file required for Tavolin is not installed or not installed properly.\nReinstall it.";

// Analytics started as the consent row says.
class StagedAnalytics : public CTVLGaManagementLib {
public:
    explicit StagedAnalytics(analyticstest::FakeServiceManager& sdk) : CTVLGaManagementLib(&sdk, "3.0.0") {}
    int InitDefault() override
    {
        ++starts;
        return 0;
    }
    bool IsStopped() override { return false; }
    bool IsEnabled() override { return enabled; }
    bool ConsentUndecided() override { return consent == kConsentUndecided; }
    int GetConsent(int* state) override
    {
        *state = consent;
        return kOk;
    }
    bool enabled = true;
    int consent = kConsentAccepted;
    int starts = 0;
};

struct World {
    int operatingMode = 0;
    bool lockHeld = false;
    bool adminMissing = false;
    std::string missingLibrary;
    bool englishMissing = false;
    std::string languageCode = "ENU";
    LANGID language = 1033;
    bool languageKnown = true;
    std::vector<std::string> installedTables = {"ENU", "FRA", "XYZ"};
    bool analyticsEnabled = true;
    int consent = GaSdkWrapper::kConsentAccepted;
    bool display = true;
    int simpleAddResult = 0;
};

class StagedEnvironment : public StartupEnvironment {
public:
    explicit StagedEnvironment(const World& world) : world_(world), analytics_(sdk_)
    {
        analytics_.enabled = world.analyticsEnabled;
        analytics_.consent = world.consent;
    }
    int ProbeOperatingMode() override { return world_.operatingMode; }
    int AcquireSingleInstance() override
    {
        lockAsked = true;
        return world_.lockHeld ? kInstanceOtherRunning : kInstanceFirst;
    }
    bool BindAdminUtility() override { return !world_.adminMissing; }
    bool LibraryLoads(const std::string& name) override { return name != world_.missingLibrary; }
    bool TextTableInstalled(const std::string& code) override { return LoadTextTable(code).has_value(); }
    bool GetUiLanguage(LANGID* language, std::string* code) override
    {
        *language = world_.language;
        *code = world_.languageCode;
        return world_.languageKnown;
    }
    std::optional<UiTextTable> LoadTextTable(const std::string& code) override
    {
        if (code == "ENU" && world_.englishMissing) return std::nullopt;
        if (std::find(world_.installedTables.begin(), world_.installedTables.end(), code) ==
            world_.installedTables.end())
            return std::nullopt;
        // Each language's message texts name their language.
        std::string text;
        for (int id : {1327, 1328, 1329, 1442}) text += std::to_string(id) + "=" + code + " " + std::to_string(id) + "\n";
        return UiTextTable::Parse(text);
    }
    CTVLGaManagementLib& Analytics() override { return analytics_; }
    int StartSimpleAddMedia(int launchMode, const std::string&) override
    {
        simpleAddMode = launchMode;
        return world_.simpleAddResult;
    }

    bool lockAsked = false;
    int simpleAddMode = -1;

private:
    World world_;
    analyticstest::FakeServiceManager sdk_;
    StagedAnalytics analytics_;
};

class StagedWindows : public IShellWindows {
public:
    explicit StagedWindows(bool display) : display_(display) {}
    bool Open() override { return display_; }
    IMessageBoxService& MessageBoxes() override { return boxes; }
    IFileDialogService& FileDialogs() override { return dialogs_; }
    IDownloadDialog* DownloadDialog() override { return nullptr; }
    void ShowLicenceAgreement(GaSdkWrapper&) override { shown.push_back("licence"); }
    bool ShowMainWindow(CTVLApp&, CTVLDoc&) override
    {
        shown.push_back("main");
        return true;
    }
    void RunEventLoop() override { shown.push_back("loop"); }
    void DestroyMainWindow() override {}
    bool RaiseRunningInstance() override
    {
        raiseAsked = true;
        return true;
    }

    RecordingMessageBoxService boxes;
    std::vector<std::string> shown;
    bool raiseAsked = false;

private:
    bool display_;
    HeadlessFileDialogService dialogs_;
};

class StartupTest : public ::testing::Test {
protected:
    ~StartupTest() override
    {
        SetUiTexts(nullptr);
        SetCurrentUiLanguageId(1);
        OperatingMode::SetMode(0);
    }
    testsupport::TempDir dir_;
    testsupport::ScopedEnv tmp_{"TMPDIR", dir_.Path().string()};
};

TEST_F(StartupTest, ExitCodesMessagesAndWindowsByWhatTheWorldIsLike)
{
    testsupport::WriteFile(dir_ / "b.amb", "backup");
    const std::string backup = (dir_ / "b.amb").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        World world;
        int exitCode;
        std::vector<std::string> messages;
        std::vector<std::string> shown;
        int uiLanguage = 1;
    };
    const auto with = [](auto change) {
        World world;
        change(world);
        return world;
    };
    const Case cases[] = {
        {"main window", {}, {}, 0, {}, {"main", "loop"}},
        {"main window for a printer", {"-d", "P", "-u", "usb:1"}, {}, 0, {}, {"main", "loop"}},
        {"main window for a backup file", {"-s", "/media-add", "-e", backup}, {}, 0, {}, {"main", "loop"}},
        {"backup file missing", {"-s", "/media-add", "-e", (dir_ / "gone.amb").string()}, {}, 1, {}, {}},
        {"a device without an address names no printer", {"-d", "P", "-s", "/media-add"}, {}, 0, {}, {}},
        {"second start", {}, with([](World& w) { w.lockHeld = true; }), 7, {"ENU 1327"}, {}},
        {"second start, a service library missing",
         {},
         with([](World& w) {
             w.lockHeld = true;
             w.missingLibrary = "qunbclMedia.dll";
         }),
         6,
         {"ENU 1328"},
         {}},
        {"administrative library missing", {}, with([](World& w) { w.adminMissing = true; }), 6, {kBuiltIn}, {}},
        {"English table missing", {}, with([](World& w) { w.englishMissing = true; }), 6, {kBuiltIn}, {}},
        {"language unknown to the utility", {}, with([](World& w) { w.languageKnown = false; }), 1, {}, {}},
        {"French",
         {},
         with([](World& w) {
             w.languageCode = "FRA";
             w.language = 1036;
             w.lockHeld = true;
         }),
         7,
         {"FRA 1327"},
         {},
         2},
        {"a language without a table falls back to English",
         {},
         with([](World& w) {
             w.languageCode = "DEU";
             w.lockHeld = true;
         }),
         7,
         {"ENU 1327"},
         {}},
        {"a table for a code outside the code table",
         {},
         with([](World& w) {
             w.languageCode = "XYZ";
             w.lockHeld = true;
         }),
         7,
         {"XYZ 1327"},
         {}},
        {"companion mode speaks English instead of French",
         {},
         with([](World& w) {
             w.languageCode = "FRA";
             w.operatingMode = 1;
             w.lockHeld = true;
         }),
         7,
         {"ENU 1327"},
         {}},
        {"consent undecided", {}, with([](World& w) { w.consent = 0; }), 0, {}, {"licence", "main", "loop"}},
        {"consent declined", {}, with([](World& w) { w.consent = 2; }), 0, {}, {"main", "loop"}},
        {"consent undecided, analytics off",
         {},
         with([](World& w) {
             w.consent = 0;
             w.analyticsEnabled = false;
         }),
         0,
         {},
         {"main", "loop"}},
        {"no display", {}, with([](World& w) { w.display = false; }), 8, {}, {}},
        {"simple add-media flow done", {"-s", "/media-add"}, {}, 0, {}, {}},
        {"simple add-media flow cancelled",
         {"-s", "/media-add"},
         with([](World& w) { w.simpleAddResult = 55; }),
         12,
         {},
         {}},
        {"simple add-media flow failed and reported",
         {"-s", "/media-add"},
         with([](World& w) { w.simpleAddResult = 54; }),
         1,
         {"ENU 1329"},
         {}},
        {"simple add-media flow not built",
         {"-s", "/media-add"},
         with([](World& w) { w.simpleAddResult = kSimpleAddNotBuilt; }),
         8,
         {},
         {}},
        {"batch at once runs beside another instance",
         {"-b", "1"},
         with([](World& w) { w.lockHeld = true; }),
         1,
         {},
         {}},
        {"batch with a service library missing",
         {"-s", "/backup", "-e", "x.amb", "-g", "log.txt"},
         with([](World& w) { w.missingLibrary = "ulvogen.dll"; }),
         6,
         {},
         {}},
        {"batch beside another instance",
         {"-s", "/backup", "-e", "x.amb", "-g", "log.txt"},
         with([](World& w) { w.lockHeld = true; }),
         1,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagedEnvironment environment(c.world);
        StagedWindows windows(c.world.display);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "/opt/tavolin/qunptvl");
        CTVLApp app(environment, &windows);
        EXPECT_EQ(app.Run(args), c.exitCode);
        std::vector<std::string> messages;
        for (const MessageBoxRequest& box : windows.boxes.shown) messages.push_back(box.text);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(windows.shown, c.shown);
        // A second start with windows brings the running one to the front
        // and still says why it ends.
        EXPECT_EQ(windows.raiseAsked, c.exitCode == kExitOtherInstance && c.world.display);
        if (c.exitCode == 7) {
            EXPECT_EQ(app.GetUiLanguageId(), c.uiLanguage);
        }
        EXPECT_EQ(OperatingMode::GetMode(), c.world.operatingMode);
        // The batch at once takes no lock.
        EXPECT_EQ(environment.lockAsked, app.GetLaunchMode() != kLaunchBatchAtOnce);
    }
}

TEST_F(StartupTest, ThePrinterOfTheCommandLineAndTheLanguageReachTheApplication)
{
    World world;
    world.languageCode = "FRA";
    world.language = 1036;
    StagedEnvironment environment(world);
    StagedWindows windows(true);
    CTVLApp app(environment, &windows);
    ASSERT_TRUE(app.InitInstance({"qunptvl", "-d", "Atelier", "-i", "192.0.2.7", "-u", "usb:2"}));
    EXPECT_TRUE(app.startedWithPrinter);
    EXPECT_EQ(app.deviceText, "Atelier");
    EXPECT_EQ(app.addressText, "192.0.2.7");
    EXPECT_FALSE(app.addressIsUsb);
    EXPECT_EQ(app.GetUiLanguageId(), 2);
    EXPECT_EQ(app.GetLanguageId(), 1036);
    EXPECT_EQ(GetCurrentUiLanguageId(), 2);
    EXPECT_EQ(LoadUiString(1327), "FRA 1327");
    EXPECT_EQ(GetTVLApp(), &app);
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(StartupTest, TheSimpleAddMediaFlowGetsItsModeAndThePackageCopy)
{
    testsupport::WriteFile(dir_ / "p.AM1X", "package");
    World world;
    StagedEnvironment environment(world);
    StagedWindows windows(true);
    CTVLApp app(environment, &windows);
    EXPECT_EQ(app.Run({"qunptvl", "-s", "/media-add", "-e", (dir_ / "p.AM1X").string()}), 0);
    EXPECT_EQ(environment.simpleAddMode, kLaunchPackage);
    EXPECT_EQ(fs::path(app.GetPackageCopyPath()).filename(), "mif.am1x");
    EXPECT_TRUE(windows.shown.empty());
}

class EnvironmentAnsweringLater : public StagedEnvironment {
public:
    EnvironmentAnsweringLater() : StagedEnvironment(World{}), analytics(sdk, false) {}
    CTVLGaManagementLib& Analytics() override { return analytics; }
    analyticstest::FakeServiceManager sdk;
    analyticstest::AnswersWhenTold analytics;
};

// The user accepts.
class AcceptingWindows : public StagedWindows {
public:
    AcceptingWindows() : StagedWindows(true) {}
    void ShowLicenceAgreement(GaSdkWrapper& analytics) override
    {
        StagedWindows::ShowLicenceAgreement(analytics);
        analytics.SetConsent(true);
    }
};

TEST_F(StartupTest, AnUndecidedConsentIsAskedBeforeTheMainWindowOnceTheStopConditionAnswers)
{
    // First run in an allowed region: the stop condition is fetched beside
    // start-up, and the consent dialog, which its answer decides, still
    // comes before the main window.
    analyticstest::AnalyticsRoots roots;
    roots.InstallIdentity();
    EnvironmentAnsweringLater environment;
    AcceptingWindows windows;
    CTVLApp app(environment, &windows);
    std::thread answer([&environment] { environment.analytics.Answer(); });
    const bool started = app.InitInstance({"qunptvl", "-d", "P", "-i", "192.0.2.7"});
    answer.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(windows.shown, (std::vector<std::string>{"licence", "main"}));
    EXPECT_EQ(environment.sdk.optOut, false);
    EXPECT_EQ(app.ExitInstance(), 0);
    ASSERT_EQ(environment.sdk.tracker.sent.size(), 1U);
    EXPECT_EQ(environment.sdk.tracker.sent[0].at("name"), "\"RunMode\"");
}

}  // namespace
