#pragma once

// What start-up asks of the world outside the application object: the
// companion library, the single-instance lock, the libraries beside the
// program, the user's language and its text table, analytics, the batch
// services and the simple add-media flow. This build's answers by default;
// tests override the ones they stage.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/analytics/alm_admin.h"
#include "common/foundation/ui_texts.h"
#include "platform/named_lock.h"
#include "src/admutil/qunbcladmutil.h"

class CTVLDoc;
class CTVLGaManagementLib;
class IBatchMediaServices;

// The single-instance locks of the program.
inline constexpr const char* kGlobalInstanceLock = "Global\\Tavolin 3";
inline constexpr const char* kLocalInstanceLock = "Local Tavolin 3";

// StartSimpleAddMedia's answer while the flow is not part of the build.
inline constexpr int kSimpleAddNotBuilt = -1;

// Instance states of start-up.
inline constexpr int kInstanceLibraryMissing = 0;
inline constexpr int kInstanceOtherRunning = 1;
inline constexpr int kInstanceFirst = 2;

class StartupEnvironment {
public:
    // `texts`: the folder of the language tables ("texts" beside the
    // program when empty).
    explicit StartupEnvironment(std::filesystem::path texts = {});
    virtual ~StartupEnvironment();
    StartupEnvironment(const StartupEnvironment&) = delete;
    StartupEnvironment& operator=(const StartupEnvironment&) = delete;

    // The operating mode the companion library grants (0 or 1).
    virtual int ProbeOperatingMode();
    // Takes the machine-wide lock, then the session's, and keeps what it
    // took for the life of the process: kInstanceFirst, or
    // kInstanceOtherRunning when another process holds either.
    virtual int AcquireSingleInstance();
    // Binds the administrative utility library into AdminUtility().
    virtual bool BindAdminUtility();
    // Whether the library standing for `dllName` loads from the program's
    // folder.
    virtual bool LibraryLoads(const std::string& dllName);
    // Whether the language table of `code` is installed.
    virtual bool TextTableInstalled(const std::string& code);
    // The user's UI language and its three-letter code, as the
    // administrative utility library decides; false when it gives no code.
    virtual bool GetUiLanguage(LANGID* language, std::string* code);
    // The language table of `code`; nullopt when it is missing or unreadable.
    virtual std::optional<UiTextTable> LoadTextTable(const std::string& code);
    virtual CTVLGaManagementLib& Analytics();
    virtual std::unique_ptr<IBatchMediaServices> BatchServices(CTVLDoc& document);
    // The guided add-media flow: 0 done, 54 failed and reported, 55
    // cancelled, other failures.
    virtual int StartSimpleAddMedia(int launchMode, const std::string& packagePath);
    // The flow StartSimpleAddMedia runs; empty in a build without its
    // windows (kSimpleAddNotBuilt).
    static std::function<int(int launchMode, const std::string& packagePath)>& SimpleAddMediaFlow();

    CAdmUtilLib& AdminUtility() { return admin_; }
    const std::filesystem::path& TextFolder() const { return texts_; }

private:
    std::filesystem::path texts_;
    CAdmUtilLib admin_;
    std::unique_ptr<platform::NamedLock> globalLock_;
    std::unique_ptr<platform::NamedLock> localLock_;
};
