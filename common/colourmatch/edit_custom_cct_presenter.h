#pragma once

// The colour-matching wizard's frame presenter: starts the wizard, keeps one
// settings record per finished run and writes them as "CC_LOG_<media id>.txt"
// into the "custom" folder of the media being edited.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/colourmatch/cct_messages.h"
#include "common/colourmatch/cct_setting_log.h"
#include "common/foundation/message_box.h"
#include "platform/clock.h"
#include "platform/launcher.h"

class CEditCustomCctPresenter;

inline constexpr uint32_t IDS_ECC_CCT_MSG_ERR_SHOW_LOG = 5094;

class IEditCustomCctView {
public:
    virtual ~IEditCustomCctView() = default;
    virtual void SetPresenter(CEditCustomCctPresenter* presenter) = 0;
    virtual WindowHandle GetOwnerWindow() = 0;
    virtual int ShowMessage(const CctMessageText& text, uint32_t style) = 0;
    virtual int ShowMessageBox(const CctMessageText& text, uint32_t style) = 0;
    // One whole wizard run; true asks to be run again.
    virtual bool RunWizard() = 0;
};

// What a settings record needs to know about the media being edited, looked
// up when a run finishes. Each lookup logs its own failure; an empty answer
// leaves its item empty.
class ICctMediaFacts {
public:
    virtual ~ICctMediaFacts() = default;
    virtual std::optional<std::string> MediaId() = 0;
    // Panel and driver name of the media in a UI language (1 = English).
    virtual bool MediaNames(int language, std::string* panel, std::string* driver) = 0;
    virtual bool BaseMedia(std::string* id, std::string* name) = 0;
    virtual std::optional<std::string> MiniPopVersion() = 0;
    virtual std::optional<std::string> DeviceName() = 0;
    // The display text of the media's ink usage for a print purpose.
    virtual std::optional<std::string> InkUsageText(int priority) = 0;
    virtual std::optional<std::string> ProgramVersion() = 0;
    virtual bool PrinterHasFluorescence() = 0;
    // nullopt when it cannot be told.
    virtual std::optional<bool> HasSeveralPurposes() = 0;
    // The folder of the media files being edited.
    virtual std::optional<std::filesystem::path> MediaFolder() = 0;
};

// The run's own values, as the wizard hands them over.
struct CctRunSettings {
    std::string sourcePath;
    std::string destinationPath;
    int priority = 0;
    std::string qualityText;
    std::array<std::string, 5> options;  // cyan, magenta, yellow, brightness, contrast
    bool keepOnlySelected = false;
    // primary R, G, B, C, M, Y, white C, M, Y, absolute black
    std::array<bool, 10> flags{};
};

// String id of a print purpose's display name; 0 for a purpose the wizard
// does not offer.
uint32_t CctPriorityStringId(int priority, bool fluorescence);

class CEditCustomCctPresenter {
public:
    CEditCustomCctPresenter(IEditCustomCctView* view, ICctMediaFacts& facts,
                            platform::Clock& clock = platform::SystemClock(),
                            platform::ProcessLauncher& launcher = platform::DefaultLauncher());
    CEditCustomCctPresenter(const CEditCustomCctPresenter&) = delete;
    CEditCustomCctPresenter& operator=(const CEditCustomCctPresenter&) = delete;
    virtual ~CEditCustomCctPresenter();

    virtual void StartWizard();
    virtual void OpenLogFile();
    virtual void AddSettingLog(const CctRunSettings& run);
    // Writes every record into the log file (replacing it whole) and gives
    // its path. False when the path cannot be made or the file not written;
    // an old file then stays as it was.
    virtual bool CreateLogFile(std::string* logFilePath);
    virtual bool HasSettingLog() const { return !records_.empty(); }

    const std::map<std::string, CCctSettingLog>& Records() const { return records_; }

private:
    std::optional<std::filesystem::path> GetLogFilePath();

    IEditCustomCctView* view_;
    ICctMediaFacts& facts_;
    platform::Clock& clock_;
    platform::ProcessLauncher& launcher_;
    std::map<std::string, CCctSettingLog> records_;
};
