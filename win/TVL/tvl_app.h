#pragma once

// The application object: start-up by launch mode, the batch run and the
// package hand-over, and shut-down. It knows no window toolkit: the windows
// come through IShellWindows, the outside world through StartupEnvironment,
// so that start-up runs as a table in tests. The batch modes never open the
// windows; without a display the others end as a window that cannot be
// created, after saying so.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/batch/command_line_admin.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/server_download.h"
#include "win/TVL/startup_environment.h"

class CTVLApp;
class CTVLDoc;
class GaSdkWrapper;
class ProgramSeams;

// Exit codes of start-up.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitLibraryMissing = 6;
inline constexpr int kExitOtherInstance = 7;
inline constexpr int kExitCommandLine = 8;  // also: the main window cannot be created
inline constexpr int kExitSimpleAddCancelled = 12;

// Message ids of start-up.
inline constexpr uint32_t kMsgOtherInstance = 1327;
inline constexpr uint32_t kMsgInstallBroken = 1328;
// kMsgUnexpected (1329): common/batch/tavolin_admin.h.

// The windows as start-up uses them. The Qt program implements it; tests
// stage it.
class IShellWindows {
public:
    virtual ~IShellWindows() = default;
    // Brings the window toolkit up; false when there is no display.
    virtual bool Open() = 0;
    virtual IMessageBoxService& MessageBoxes() = 0;
    virtual IFileDialogService& FileDialogs() = 0;
    // The download window's seam; null where there is none.
    virtual IDownloadDialog* DownloadDialog() = 0;
    // The licence agreement, modally; its answers go to `analytics`.
    virtual void ShowLicenceAgreement(GaSdkWrapper& analytics) = 0;
    // Creates and shows the main window; false when it cannot be made.
    virtual bool ShowMainWindow(CTVLApp& app, CTVLDoc& document) = 0;
    // Runs until the main window has closed.
    virtual void RunEventLoop() = 0;
    // The main window goes before the document it shows.
    virtual void DestroyMainWindow() = 0;
    // The first instance of the session: later starts may bring its window
    // to the front.
    virtual void AcceptRaiseRequests() {}
    // A later start: asks the running instance of the session to bring its
    // window to the front; false when none takes the request.
    virtual bool RaiseRunningInstance() { return false; }
};

class CTVLApp {
public:
    // `windows` null: a program without windows (tests of the batch).
    explicit CTVLApp(StartupEnvironment& environment, IShellWindows* windows = nullptr);
    CTVLApp(const CTVLApp&) = delete;
    CTVLApp& operator=(const CTVLApp&) = delete;
    // Deletes the package copy folder, releases the document and the
    // admin-utility binding.
    ~CTVLApp();

    // Start-up, the main window's run when there is one, and shut-down:
    // the process exit code.
    int Run(const std::vector<std::string>& arguments);
    // Start-up for `arguments` (argv). True when the main window is shown;
    // otherwise the exit code is stored.
    bool InitInstance(const std::vector<std::string>& arguments);
    // Ends analytics; the exit code.
    int ExitInstance();

    // One batch operation; true exactly when the exit code is 0.
    bool RunBatchCommand(const CCommandLineAdmin& commandLine);
    // Copies the package or backup into a new private folder as "mif.am1x".
    bool CopyPackageToTemp(const std::string& source, std::string* copy);

    bool CheckUiLibraries();
    bool CheckServiceLibraries();

    int GetExitCode() const { return exitCode_; }
    int GetLaunchMode() const { return launchMode_; }
    void SetLaunchMode(int mode) { launchMode_ = mode; }
    const std::string& GetPackageCopyPath() const { return packageCopyPath_; }
    // The file the program was opened with, of which that is the copy.
    const std::string& GetPackageSourcePath() const { return packageSourcePath_; }
    int GetOperatingMode() const { return operatingMode_; }
    int GetInstanceState() const { return instanceState_; }
    void SetInstanceState(int state) { instanceState_ = state; }
    int GetUiLanguageId() const { return uiLanguageId_; }
    LANGID GetLanguageId() const { return languageId_; }
    // The printer named on the command line (launch modes 1 and 6); the
    // first printer choice reads and clears the flag.
    bool startedWithPrinter = false;
    std::string deviceText;
    std::string addressText;
    bool addressIsUsb = false;

    CTVLDoc* GetDocument() { return document_.get(); }
    StartupEnvironment& Environment() { return environment_; }
    IShellWindows* Windows() { return windowsOpen_ ? windows_ : nullptr; }

private:
    bool Fail(int exitCode);
    void CreateDocumentAndSeams();
    bool ChooseLanguage();

    StartupEnvironment& environment_;
    IShellWindows* windows_;
    bool windowsOpen_ = false;
    HeadlessMessageBoxService headlessBoxes_;
    HeadlessFileDialogService headlessDialogs_;
    UnavailableDownloadDialog noDownloads_;
    std::unique_ptr<CTVLDoc> document_;
    std::unique_ptr<ProgramSeams> seams_;

    int exitCode_ = kExitOk;
    int launchMode_ = kLaunchMainWindow;
    int operatingMode_ = 0;
    int instanceState_ = kInstanceFirst;
    int uiLanguageId_ = 1;
    LANGID languageId_ = 1033;
    bool analyticsStarted_ = false;
    std::string packageCopyPath_;
    std::string packageSourcePath_;
    std::string packageCopyFolder_;
};

// The application object, or null before it exists.
CTVLApp* GetTVLApp();
