#include "win/TVL/tvl_app.h"

#include <cstdio>
#include <system_error>

#include "common/batch/printer_batch_services.h"
#include "common/batch/tavolin_admin.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "common/foundation/program_libraries.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kServiceLibraries[] = {
    "QUNHDL.dll",          "qunmpu.dll",           "qunmpu2.dll",     "qunmpu3.dll",      "qunbclPDiscovery.dll",
    "qunidsd.dll",         "qunbclmorlet.dll",     "qunbclxmlpxd.dll", "qunbclPrint.dll",  "qunbclMedia.dll",
    "qunbclDevice.dll",    "qunbclMaintenance.dll", "qunbcladmutil.dll", "qunbclLogger.dll", "qunbcllidrsc.dll",
    "ulvogen.dll",         "qunicdl.dll",          "quneGlissor.dll"};

constexpr const char* kNotInstalled =
    "A file required for Tavolin is not installed or not installed properly.\nReinstall it.";

bool Loads(const char* dllName)
{
    return LoadProgramLibrary(dllName).IsLoaded();
}

}  // namespace

CTVLApp::CTVLApp(ServicesFactory services, fs::path texts)
    : services_(services ? std::move(services) : ServicesFactory(MakePrinterBatchServices)),
      texts_(texts.empty() ? UiTextFolder() : std::move(texts))
{
}

CTVLApp::~CTVLApp()
{
    if (packageCopyFolder_.empty()) return;
    std::error_code error;
    fs::remove_all(packageCopyFolder_, error);
}

bool CTVLApp::CheckUiLibraries() const
{
    return Loads("qunbcladmutil.dll") && fs::is_regular_file(texts_ / (std::string(kEnglishUiLanguage) + ".txt"));
}

bool CTVLApp::CheckServiceLibraries() const
{
    for (const char* name : kServiceLibraries)
        if (!Loads(name)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail to load %s", name);
            return false;
        }
    return true;
}

int CTVLApp::InitInstance(const std::vector<std::string>& arguments)
{
    CCommandLineAdmin commandLine(arguments);
    if (!commandLine.Parse()) return exitCode_ = kExitCommandLine;
    launchMode_ = commandLine.GetLaunchMode();
    if (launchMode_ == kLaunchBatchAtOnce) {
        RunBatchCommand(commandLine);
        return exitCode_;
    }
    if (!CheckUiLibraries()) {
        std::fprintf(stderr, "%s\n", kNotInstalled);
        return exitCode_ = kExitLibraryMissing;
    }
    const bool servicesPresent = CheckServiceLibraries();
    std::string value;
    switch (launchMode_) {
    case kLaunchBatch:
        if (!servicesPresent) return exitCode_ = kExitLibraryMissing;
        RunBatchCommand(commandLine);
        return exitCode_;
    case kLaunchWithPrinter:
    case kLaunchAddMediaPrinter:
        if (!commandLine.GetValue(kArgDevice, &value) ||
            (!commandLine.GetValue(kArgAddress, &value) && !commandLine.GetValue(kArgUsb, &value)))
            return exitCode_ = kExitFailure;
        break;
    case kLaunchPackage:
    case kLaunchBackupFile:
        if (!commandLine.GetValue(kArgMediaFile, &value) || value.empty() ||
            !CopyPackageToTemp(value, &packageCopyPath_) || packageCopyPath_.empty())
            return exitCode_ = kExitFailure;
        break;
    default: break;
    }
    if (!servicesPresent) {
        std::fprintf(stderr, "%s\n", LoadUiString(1328).c_str());
        return exitCode_ = kExitLibraryMissing;
    }
    const bool simpleAdd =
        launchMode_ == kLaunchAddMedia || launchMode_ == kLaunchPackage || launchMode_ == kLaunchAddMediaPrinter;
    std::fprintf(stderr,
                 "qunptvl: %s is not available in this build; only the batch operations run "
                 "(-s /add, /backup, /restore, /checksum or /delete with -d, -i, -e and -g).\n",
                 simpleAdd ? "the simple add-media flow" : "the main window");
    return exitCode_ = kExitCommandLine;
}

bool CTVLApp::RunBatchCommand(const CCommandLineAdmin& commandLine)
{
    std::optional<UiTextTable> english = UiTextTable::Load(texts_ / (std::string(kEnglishUiLanguage) + ".txt"));
    if (!english) {
        exitCode_ = kExitLibraryMissing;
        return false;
    }
    SetUiTexts(std::make_shared<UiTexts>(*english, *english));
    std::string device, address, operation, mediaFile, resultLog, conversion;
    if (!commandLine.GetValue(kArgDevice, &device) || !commandLine.GetValue(kArgAddress, &address) ||
        !commandLine.GetValue(kArgOperation, &operation) || !commandLine.GetValue(kArgMediaFile, &mediaFile) ||
        !commandLine.GetValue(kArgResultLog, &resultLog)) {
        exitCode_ = kExitFailure;
        return false;
    }
    commandLine.GetValue(kArgConversion, &conversion);
    std::unique_ptr<IBatchMediaServices> services = services_();
    TVL_STATUS result = TVL_OK;
    {
        const CLogFileAdmin log(commandLine.GetCommandLineText(), resultLog);
        CTavolinAdmin admin(log, device, address, *services);
        if (operation == "/add") result = admin.BusinessAdd(mediaFile, kBatchLanguage, conversion);
        else if (operation == "/backup") result = admin.BusinessBackup(mediaFile, kBatchLanguage);
        else if (operation == "/restore") result = admin.BusinessRestore(mediaFile, kBatchLanguage);
        else if (operation == "/checksum") result = admin.BusinessChecksum(mediaFile);
        else if (operation == "/delete") result = admin.BusinessDelete(mediaFile, kBatchLanguage);
        else {
            exitCode_ = kExitFailure;
            return false;
        }
    }
    exitCode_ = BatchExitCode(operation, result);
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
