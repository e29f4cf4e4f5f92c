#pragma once

// The main window's menu commands. Seventeen of them belong to the main
// form, which runs them and says when each is available; the frame runs the
// web manual, the privacy policy, About and Exit itself.

#include <array>
#include <cstdint>
#include <string>

#include "src/admutil/qunbcladmutil.h"  // LANGID

enum MainMenuCommand : int {
    kCmdSelectPrinter = 1084,
    kCmdPreferences = 1690,
    kCmdGetOxlenMif = 1782,
    kCmdClearCache = 1768,
    kCmdAddMedia = 1691,
    kCmdExportMedia = 1692,
    kCmdBackupMedia = 1693,
    kCmdRestoreMedia = 1694,
    kCmdCreateCustomMedia = 1695,
    kCmdEditCustomMedia = 1696,
    kCmdPaperReference = 1697,
    kCmdMoveMediaUp = 1698,
    kCmdMoveMediaDown = 1699,
    kCmdChangeMediaName = 1700,
    kCmdShowHideMedia = 1701,
    kCmdDeleteMedia = 1702,
    kCmdUpdatePrinter = 1703,
    kCmdWebManual = 1459,
    kCmdPrivacyPolicy = 32792,
    kCmdExit = 1467,
    kCmdAbout = 57664,
};

inline constexpr std::array<int, 17> kMainFormCommands = {
    kCmdSelectPrinter,     kCmdPreferences,     kCmdGetOxlenMif,    kCmdClearCache,     kCmdAddMedia,
    kCmdExportMedia,       kCmdBackupMedia,     kCmdRestoreMedia,   kCmdCreateCustomMedia,
    kCmdEditCustomMedia,   kCmdPaperReference,  kCmdMoveMediaUp,    kCmdMoveMediaDown,
    kCmdChangeMediaName,   kCmdShowHideMedia,   kCmdDeleteMedia,    kCmdUpdatePrinter,
};

// The titles of the menu's three popups (File, Media, Help).
inline constexpr uint32_t kMenuFileTitleId = 34901;
inline constexpr uint32_t kMenuMediaTitleId = 34902;
inline constexpr uint32_t kMenuHelpTitleId = 34903;

// The main form as the menu reaches it.
class IMainFormCommands {
public:
    virtual ~IMainFormCommands() = default;
    // Whether the command can run now; asked each time the menu opens.
    virtual bool CanRunCommand(int command) const = 0;
    virtual void RunCommand(int command) = 0;
    // Returns once the work the form goes on without has ended: the window
    // closes only then.
    virtual void WaitForBackgroundWork() {}
};

// The web manual's query parts for the main window, in the order the
// administrative utility library's StartWebManual takes them.
struct WebManualRequest {
    std::string baseUrl;
    std::string separator = "&";
    std::string functionPart = "FNC=TVL";
    std::string versionPart;  // "SFV=" + the installed version
    LANGID language = 1033;
    std::string countryPart = "CTV=CO";
    std::string contentPart = "CTN=TVL%2FTop.html";
};
// The main window's request: the base address from the machine value
// "WebManualUrl" (a default when it is missing), the version of
// ReadAppVersion ("Appver", else the build's own).
WebManualRequest MainWindowWebManual(LANGID language);
