#include "win/TVL/tvl_app.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <system_error>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/batch/batch_failure.h"
#include "common/batch/batch_media_services.h"
#include "common/batch/batch_run.h"
#include "common/batch/tavolin_admin.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/model/keyword_tables.h"
#include "common/printer_access/operation_bound.h"
#include "outside/transport/transport_settings.h"
#include "platform/folders.h"
#include "tvl_version.h"
#include "win/TVL/program_seams.h"

namespace fs = std::filesystem;

namespace {

CTVLApp* g_app = nullptr;

constexpr const char* kServiceLibraries[] = {
    "QUNHDL.dll",          "qunmpu.dll",           "qunmpu2.dll",     "qunmpu3.dll",      "qunbclPDiscovery.dll",
    "qunidsd.dll",         "qunbclmorlet.dll",     "qunbclxmlpxd.dll", "qunbclPrint.dll",  "qunbclMedia.dll",
    "qunbclDevice.dll",    "qunbclMaintenance.dll", "qunbcladmutil.dll", "qunbclLogger.dll", "qunbcllidrsc.dll",
    "ulvogen.dll",         "qunicdl.dll",          "quneGlissor.dll"};

// Built in, since no language table may be readable when it is needed.
constexpr const char* kNotInstalled =
    "A file required for Tavolin is not installed or not installed properly.\nReinstall it.";
constexpr const char* kNotInstalledCaption = "Tavolin";

constexpr const char* kEnglish = "ENU";

}  // namespace

CTVLApp* GetTVLApp()
{
    return g_app;
}

CTVLApp::CTVLApp(StartupEnvironment& environment, IShellWindows* windows)
    : environment_(environment), windows_(windows)
{
    // The companion library is asked once, before anything else.
    operatingMode_ = environment_.ProbeOperatingMode();
    ProgramSeams::SetOperatingMode(operatingMode_);
    g_app = this;
}

CTVLApp::~CTVLApp()
{
    if (g_app == this) g_app = nullptr;
    if (windowsOpen_) windows_->DestroyMainWindow();
    seams_.reset();
    document_.reset();
    if (packageCopyFolder_.empty()) return;
    std::error_code error;
    fs::remove_all(packageCopyFolder_, error);
}

bool CTVLApp::Fail(int exitCode)
{
    exitCode_ = exitCode;
    return false;
}

void CTVLApp::CreateDocumentAndSeams()
{
    if (document_) return;
    document_ = std::make_unique<CTVLDoc>();
    seams_ = std::make_unique<ProgramSeams>(
        *document_, ProgramServices{&headlessBoxes_, &headlessDialogs_, &noDownloads_,
                                    &environment_.Analytics().UsageEventSender()});
}

bool CTVLApp::CheckUiLibraries()
{
    return environment_.BindAdminUtility() && environment_.TextTableInstalled(kEnglish);
}

bool CTVLApp::CheckServiceLibraries()
{
    if (!environment_.BindAdminUtility()) return false;
    for (const char* name : kServiceLibraries)
        if (!environment_.LibraryLoads(name)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail to load %s", name);
            return false;
        }
    return true;
}

int CTVLApp::Run(const std::vector<std::string>& arguments)
{
    if (InitInstance(arguments) && windowsOpen_) windows_->RunEventLoop();
    return ExitInstance();
}

bool CTVLApp::InitInstance(const std::vector<std::string>& arguments)
{
    CCommandLineAdmin commandLine(arguments);
    if (!commandLine.Parse()) return Fail(kExitCommandLine);
    if (commandLine.WantsHelp()) {
        std::fputs(kCommandLineUsage, stdout);
        return Fail(kExitOk);
    }
    if (commandLine.WantsVersion()) {
        std::printf("qunptvl (Tavolin) %s\n", TVL_VERSION_TEXT);
        return Fail(kExitOk);
    }
    const std::vector<std::string> mistakes = commandLine.Mistakes();
    for (const std::string& mistake : mistakes) std::fprintf(stderr, "qunptvl: %s\n", mistake.c_str());
    launchMode_ = commandLine.GetLaunchMode();
    // A batch operation that cannot run ends here, said on standard error:
    // the window the launch rules would open instead leaves a script
    // waiting.
    if (commandLine.NamesBatchOperation() && launchMode_ != kLaunchBatch && launchMode_ != kLaunchBatchAtOnce) {
        if (mistakes.empty()) std::fputs("qunptvl: the batch operation cannot run with these options\n", stderr);
        return Fail(kExitFailure);
    }
    CTVLGaManagementLib& analytics = environment_.Analytics();
    analytics.SetOperatingMode(launchMode_);

    CreateDocumentAndSeams();
    if (launchMode_ == kLaunchBatchAtOnce) {
        RunBatchCommand(commandLine);
        return false;
    }
    // A batch run never shows a window; the others do when there is a
    // display, and say what they would have shown on standard error when
    // there is none.
    if (launchMode_ != kLaunchBatch && windows_ != nullptr && windows_->Open()) {
        windowsOpen_ = true;
        IDownloadDialog* download = windows_->DownloadDialog();
        seams_->SetServices({&windows_->MessageBoxes(), &windows_->FileDialogs(),
                             download != nullptr ? download : &noDownloads_, &analytics.UsageEventSender()});
    }

    instanceState_ = environment_.AcquireSingleInstance();
    if (!CheckUiLibraries()) {
        CurrentMessageBoxService().Show({nullptr, kNotInstalled, kNotInstalledCaption, MB_OK | MB_ICONERROR});
        return Fail(kExitLibraryMissing);
    }
    if (!CheckServiceLibraries()) instanceState_ = kInstanceLibraryMissing;

    // Nothing attaches the usage counters: these counts go nowhere.
    CAlmAdmin& counters = CAlmAdmin::GetInstance();
    if (instanceState_ != kInstanceLibraryMissing) counters.CountUp("OpenTVL");
    std::string value;
    switch (launchMode_) {
    case kLaunchMainWindow: startedWithPrinter = false; break;
    case kLaunchAddMedia:
        counters.CountUp("OpenTVLbyAddMediaMode");
        startedWithPrinter = false;
        break;
    case kLaunchBackupFile: counters.CountUp("OpenTVLbyBackUpFileClick"); [[fallthrough]];
    case kLaunchPackage:
        startedWithPrinter = false;
        if (!commandLine.GetValue(kArgMediaFile, &value) || value.empty() ||
            !CopyPackageToTemp(value, &packageCopyPath_) || packageCopyPath_.empty())
            return Fail(kExitFailure);
        packageSourcePath_ = value;
        break;
    case kLaunchAddMediaPrinter: counters.CountUp("OpenTVLbyMXL"); [[fallthrough]];
    case kLaunchWithPrinter:
        startedWithPrinter = true;
        if (!commandLine.GetValue(kArgDevice, &deviceText)) return Fail(kExitFailure);
        addressIsUsb = !commandLine.GetValue(kArgAddress, &addressText);
        if (addressIsUsb && !commandLine.GetValue(kArgUsb, &addressText)) return Fail(kExitFailure);
        break;
    case kLaunchBatch:
        if (instanceState_ == kInstanceLibraryMissing) return Fail(kExitLibraryMissing);
        // A second instance may run batch operations.
        RunBatchCommand(commandLine);
        return false;
    default: break;
    }

    if (!ChooseLanguage()) return false;
    if (instanceState_ == kInstanceOtherRunning) {
        // The running window comes to the front; the message still says why
        // nothing else happens.
        if (windowsOpen_) windows_->RaiseRunningInstance();
        ShowErrorMessage(nullptr, kMsgOtherInstance);
        return Fail(kExitOtherInstance);
    }
    if (instanceState_ == kInstanceLibraryMissing) {
        ShowErrorMessage(nullptr, kMsgInstallBroken);
        return Fail(kExitLibraryMissing);
    }
    // Every mode from here on is a window; without a display it is one that
    // cannot be created.
    if (!windowsOpen_) {
        std::fprintf(stderr, "qunptvl: Tavolin's windows cannot be shown without a display (DISPLAY or "
                             "WAYLAND_DISPLAY); batch operations run without one (see --help).\n");
        return Fail(kExitCommandLine);
    }
    windows_->AcceptRaiseRequests();

    analytics.InitDefault();
    analyticsStarted_ = true;
    int consent = GaSdkWrapper::kConsentAccepted;
    // The consent dialog comes before any window; only an undecided consent
    // waits for the stop condition's download to know whether it shows.
    if (analytics.IsEnabled() && analytics.ConsentUndecided() && !analytics.IsStopped() &&
        analytics.GetConsent(&consent) == GaSdkWrapper::kOk && consent == GaSdkWrapper::kConsentUndecided &&
        windowsOpen_)
        windows_->ShowLicenceAgreement(analytics);
    analytics.SetUserProperties({{kUserPropertySelectedPrinter, analytics.GetSelectedPrinter()},
                                 {kUserPropertyActiveMode, analytics.GetOperatingModeName()},
                                 {kUserPropertyCcMode, operatingMode_ == 1 ? "True" : "False"}});

    bool mainWindow = false;
    if (launchMode_ == kLaunchMainWindow || launchMode_ == kLaunchWithPrinter || launchMode_ == kLaunchBackupFile) {
        if (!windows_->ShowMainWindow(*this, *document_)) return Fail(kExitCommandLine);
        mainWindow = true;
    } else {
        const int result = environment_.StartSimpleAddMedia(launchMode_, packageCopyPath_);
        if (result == kSimpleAddNotBuilt) {
            exitCode_ = kExitCommandLine;
        } else if (result == 0) {
            exitCode_ = kExitOk;
        } else if (result == 55) {
            exitCode_ = kExitSimpleAddCancelled;
        } else {
            if (result == 54) ShowErrorMessage(nullptr, kMsgUnexpected);
            TVL_APP_LOG(APP_LOG_ERROR, result, "fail StartAddMedia");
            exitCode_ = kExitFailure;
        }
    }
    // The per-user data folder stays private to its user: nothing is added
    // to its access rights here.
    analytics.SendEvent(kEventRunMode, {{kParamMode, analytics.GetOperatingModeName()}});
    return mainWindow;
}

bool CTVLApp::ChooseLanguage()
{
    LANGID language = 0;
    std::string code;
    if (!environment_.GetUiLanguage(&language, &code)) return Fail(kExitFailure);
    languageId_ = language;
    uiLanguageId_ = 1;
    for (const KeywordRow& row : UiLanguageCodeTable)
        if (row.name == code) {
            uiLanguageId_ = row.id;
            break;
        }
    // The companion mode speaks Japanese and English only.
    if (operatingMode_ == 1 && code != "JPN" && code != kEnglish) code.clear();
    const std::optional<UiTextTable> english = environment_.LoadTextTable(kEnglish);
    std::optional<UiTextTable> table = environment_.LoadTextTable(code);
    if (!table) {
        uiLanguageId_ = 1;
        languageId_ = 1033;
        table = english;
        if (!table) return Fail(kExitLibraryMissing);
    }
    ProgramSeams::SetLanguage(std::make_shared<UiTexts>(*table, english ? *english : *table), uiLanguageId_);
    return true;
}

int CTVLApp::ExitInstance()
{
    if (analyticsStarted_) {
        CTVLGaManagementLib& analytics = environment_.Analytics();
        analytics.Shutdown();
        if (!analytics.IsStopped()) analytics.RemoveTracker();
    }
    return exitCode_;
}

bool CTVLApp::RunBatchCommand(const CCommandLineAdmin& commandLine)
{
    CreateDocumentAndSeams();
    const std::optional<UiTextTable> english = environment_.LoadTextTable(kEnglish);
    if (!english) {
        exitCode_ = kExitLibraryMissing;
        return false;
    }
    ProgramSeams::SetLanguage(std::make_shared<UiTexts>(*english, *english), 1);
    std::string device, address, operation, mediaFile, resultLog, conversion;
    if (!commandLine.GetValue(kArgDevice, &device) || !commandLine.GetValue(kArgAddress, &address) ||
        !commandLine.GetValue(kArgOperation, &operation) || !commandLine.GetValue(kArgMediaFile, &mediaFile) ||
        !commandLine.GetValue(kArgResultLog, &resultLog)) {
        exitCode_ = kExitFailure;
        return false;
    }
    commandLine.GetValue(kArgConversion, &conversion);
    if (operation != "/add" && operation != "/backup" && operation != "/restore" && operation != "/checksum" &&
        operation != "/delete") {
        exitCode_ = kExitFailure;
        return false;
    }
    std::unique_ptr<IBatchMediaServices> services = environment_.BatchServices(*document_);
    const std::string header = commandLine.GetCommandLineText();
    const uintmax_t logOffset = ResultLogSize(resultLog);
    std::unique_ptr<TerminalProgressLine> progress;
    if (::isatty(STDERR_FILENO) == 1)
        progress = std::make_unique<TerminalProgressLine>(stderr, "qunptvl: " + operation + ": ");
    TVL_STATUS result = TVL_OK;
    BatchRunOutcome outcome;
    {
        BatchRunScope run(progress.get());
        {
            const CLogFileAdmin log(header, resultLog);
            // The engine goes (and its work folders with it) while a signal
            // is still a cancel.
            CTavolinAdmin admin(log, device, address, *services);
            if (operation == "/add") result = admin.BusinessAdd(mediaFile, kBatchLanguage, conversion);
            else if (operation == "/backup") result = admin.BusinessBackup(mediaFile, kBatchLanguage);
            else if (operation == "/restore") result = admin.BusinessRestore(mediaFile, kBatchLanguage);
            else if (operation == "/checksum") result = admin.BusinessChecksum(mediaFile);
            else result = admin.BusinessDelete(mediaFile, kBatchLanguage);
        }
        outcome.linkFailures = run.LinkFailures();
    }
    if (progress) progress->Clear();
    exitCode_ = BatchExitCode(operation, result);

    outcome.operation = operation;
    outcome.address = address;
    outcome.exitCode = exitCode_;
    outcome.cancelSignal = BatchCancelSignal();
    const transport::TransportSettings transport = transport::ReadTransportSettings();
    outcome.port = transport.port;
    outcome.answerSeconds = static_cast<uint32_t>((transport.answerTimeout.count() + 999) / 1000);
    outcome.dataSeconds = static_cast<uint32_t>((transport.dataTimeout.count() + 999) / 1000);
    if (OperationBound::LastPassed())
        outcome.boundSeconds = static_cast<uint32_t>((ConfiguredOperationTimeout().count() + 999) / 1000);
    const std::string word = operation.substr(1);
    if (!FindSummaryDetail(resultLog, logOffset, header, word + "_ng", word + "_ok", &outcome.detail)) {
        outcome.logProblem = UnwritableFileProblem("the result log", resultLog);
        if (outcome.logProblem.empty()) outcome.logProblem = "the result log \"" + resultLog + "\" was not written";
    }
    if (exitCode_ != kExitOk && outcome.cancelSignal == 0) {
        const auto note = [&outcome](std::string problem) {
            if (!problem.empty()) outcome.fileProblems.push_back(std::move(problem));
        };
        if (operation == "/backup") {
            note(UnwritableFileProblem("the backup", mediaFile));
        } else {
            static const std::map<std::string, const char*> kRoles = {
                {"/add", "the package"}, {"/restore", "the backup"}, {"/checksum", "the POP header file"},
                {"/delete", "the delete request"}};
            note(UnreadableFileProblem(kRoles.at(operation), mediaFile));
            if (!conversion.empty()) note(UnreadableFileProblem("the conversion package", conversion));
        }
    }
    for (const std::string& line : BatchFailureLines(outcome)) std::fprintf(stderr, "qunptvl: %s\n", line.c_str());
    return exitCode_ == kExitOk;
}

bool CTVLApp::CopyPackageToTemp(const std::string& source, std::string* copy)
{
    if (copy == nullptr) return false;
    // A folder of this process's own: a second start never empties or
    // reads the copy of the first.
    if (packageCopyFolder_.empty()) {
        const std::optional<fs::path> made = platform::MakeUniqueTempFolder("addMediaTemp");
        if (!made) return false;
        packageCopyFolder_ = made->string();
    }
    const fs::path folder = packageCopyFolder_;
    std::error_code error;
    // What an earlier copy of this run left goes first.
    for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry.path(), error);
    if (error) return false;
    const uintmax_t size = fs::file_size(source, error);
    if (error) return false;
    std::FILE* probe = std::fopen(source.c_str(), "rb");
    if (probe == nullptr) return false;
    std::fclose(probe);
    // Room for the copy, with the margin the media operations want.
    const fs::space_info space = fs::space(folder, error);
    if (error || space.available / 3 < size) return false;
    const fs::path target = folder / "mif.am1x";
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error) || error) return false;
    // A read-only source gives a writable copy.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
    if (error) return false;
    *copy = target.string();
    return true;
}
