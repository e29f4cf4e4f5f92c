#pragma once

// The application object: start-up by launch mode, the batch run and the
// package hand-over. No widget is touched on the batch path; the launch
// modes that need the main window or the simple add-media flow end with a
// message and exit code 8 until those windows exist.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/batch/batch_media_services.h"
#include "common/batch/command_line_admin.h"

// Exit codes of start-up.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitLibraryMissing = 6;
inline constexpr int kExitCommandLine = 8;

class CTVLApp {
public:
    using ServicesFactory = std::function<std::unique_ptr<IBatchMediaServices>()>;

    // `texts`: the folder of the language tables ("texts" beside the
    // program by default); `services`: the batch services (this build's by
    // default).
    explicit CTVLApp(ServicesFactory services = {}, std::filesystem::path texts = {});
    CTVLApp(const CTVLApp&) = delete;
    CTVLApp& operator=(const CTVLApp&) = delete;
    // Deletes the package copy folder.
    ~CTVLApp();

    // Runs start-up for `arguments` (argv) and returns the exit code.
    int InitInstance(const std::vector<std::string>& arguments);

    // One batch operation; true exactly when the exit code is 0.
    bool RunBatchCommand(const CCommandLineAdmin& commandLine);
    // Copies the package or backup into a new private folder as "mif.am1x".
    bool CopyPackageToTemp(const std::string& source, std::string* copy);

    bool CheckUiLibraries() const;
    bool CheckServiceLibraries() const;

    int GetExitCode() const { return exitCode_; }
    int GetLaunchMode() const { return launchMode_; }
    const std::string& GetPackageCopyPath() const { return packageCopyPath_; }

private:
    ServicesFactory services_;
    std::filesystem::path texts_;
    int exitCode_ = kExitOk;
    int launchMode_ = kLaunchMainWindow;
    std::string packageCopyPath_;
    std::string packageCopyFolder_;
};
