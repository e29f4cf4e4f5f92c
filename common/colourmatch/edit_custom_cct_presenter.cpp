/*
 * Collects one settings record per finished wizard run in a map and turns the whole map into a
 * text log on request. AddSettingLog joins the run's own values with facts looked up about the
 * media, the printer and the program; a failed lookup empties its item but does not stop the
 * record. OpenLogFile calls CreateLogFile, which gets its target from GetLogFilePath and replaces
 * the file, and then hands the path to the desktop. The records stay in memory after writing, so
 * each later log holds them again together with the newer ones.
 */
#include "common/colourmatch/edit_custom_cct_presenter.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "common/foundation/app_log.h"
#include "common/foundation/local_time.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

// A macro so that __LINE__ is the line of the failing call; `code` carries a system error number,
// or 0 when there is none.
#define CCT_LOG(code, ...) \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctPresenter", __LINE__, static_cast<unsigned>(code), nullptr, nullptr, __VA_ARGS__)

namespace {

constexpr int kEnglish = 1;

// Gives year, month and day, an underscore, then hour and minute, 13 characters for a four-digit
// year. tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 is written as 03. Empty when
// the local time cannot be had.
std::string ExecutedTime(platform::Clock& clock)
{
    const auto local = LocalTimeOf(clock.WallNow());
    if (!local) {
        CCT_LOG(0, "fail localtime_s");
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                  local->tm_hour, local->tm_min);
    return text;
}

}  // namespace

// Fluorescence changes the name of purpose 0 only. The 0 for other values, 1 among them, tells the
// caller to load no string.
uint32_t CctPriorityStringId(int priority, bool fluorescence)
{
    switch (priority) {
    case 0: return fluorescence ? 1896 : 1723;
    case 2: return 5082;
    case 3: return 1893;
    default: return 0;
    }
}

CEditCustomCctPresenter::CEditCustomCctPresenter(IEditCustomCctView* view, ICctMediaFacts& facts,
                                                 platform::Clock& clock, platform::ProcessLauncher& launcher)
    : view_(view), facts_(facts), clock_(clock), launcher_(launcher)
{
    // The view holds a bare pointer back to this object, which the destructor takes away again, so
    // the view must outlive the presenter.
    if (view_ != nullptr) view_->SetPresenter(this);
}

CEditCustomCctPresenter::~CEditCustomCctPresenter()
{
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

void CEditCustomCctPresenter::StartWizard()
{
    if (view_ == nullptr) return;
    // The whole work is in the condition: each true from the view starts another run, and the
    // first false ends the loop.
    while (view_->RunWizard()) {
    }
}

void CEditCustomCctPresenter::AddSettingLog(const CctRunSettings& run)
{
    // Cleared before the new record is built, so this run's record is the only one left at the
    // end.
    if (run.keepOnlySelected) records_.clear();

    CctSettingTexts texts;
    if (!facts_.MediaNames(GetCurrentUiLanguageId(), &texts.panelName, &texts.driverName)) {
        CCT_LOG(0, "fail GetMediaNameForLog");
        texts.panelName.clear();
        texts.driverName.clear();
    }
    // Looked up apart from the names in the user's language, because the package file name below
    // is built from the English panel name whatever language is shown.
    std::string englishPanel;
    std::string englishDriver;
    if (!facts_.MediaNames(kEnglish, &englishPanel, &englishDriver)) {
        CCT_LOG(0, "fail GetMediaNameForLog");
        englishPanel.clear();
    }
    if (!facts_.BaseMedia(&texts.baseMediaId, &texts.baseMediaName)) {
        CCT_LOG(0, "fail GetBaseMediaIdAndNameForLog");
        texts.baseMediaId.clear();
        texts.baseMediaName.clear();
    }
    texts.mediaId = facts_.MediaId().value_or("");

    // Indexed by priority. Entry 1 is null and there is no entry past 3, so the test below must
    // let only 0, 2 and 3 through before the array is used in the log line.
    static const char* const inkUsageParams[] = {"INK_USE_AMOUNT", nullptr, "INK_USE_AMOUNT_CAD",
                                                 "INK_USE_AMOUNT_FLUORESCENCE"};
    if (run.priority == 0 || run.priority == 2 || run.priority == 3) {
        if (auto usage = facts_.InkUsageText(run.priority)) {
            texts.inkUsage = *usage;
        } else {
            CCT_LOG(0, "fail GetMitParamString[%s]", inkUsageParams[run.priority]);
        }
    } else {
        CCT_LOG(0, "Ink Usage is unknown.");
    }
    // An id of 0 means the purpose has no display name; the item then stays empty without a log
    // entry.
    if (const uint32_t id = CctPriorityStringId(run.priority, facts_.PrinterHasFluorescence()); id != 0) {
        texts.priorityName = LoadUiString(id);
        if (texts.priorityName.empty()) CCT_LOG(0, "fail LoadString");
    }
    texts.miniPopVersion = facts_.MiniPopVersion().value_or("");
    // Without a device or an English name there is no package name worth
    // writing: a half name would point at a file that never exists.
    if (auto device = facts_.DeviceName(); device && !englishPanel.empty()) {
        texts.packageFileName = *device + "_" + englishPanel + ".am1x";
    }
    texts.executedTime = ExecutedTime(clock_);
    if (auto version = facts_.ProgramVersion()) {
        texts.programVersion = *version;
    } else {
        CCT_LOG(0, "fail GetRegistryEntryValue");
    }
    texts.sourcePath = run.sourcePath;
    texts.destinationPath = run.destinationPath;
    texts.qualityText = run.qualityText;
    texts.optionCyan = run.options[0];
    texts.optionMagenta = run.options[1];
    texts.optionYellow = run.options[2];
    texts.optionBrightness = run.options[3];
    texts.optionContrast = run.options[4];

    // The keep-only choice goes into the record as text, as do the ten flags, which must arrive in
    // the settings log's order.
    CCctSettingLog record(texts, CctOnOff(run.keepOnlySelected));
    std::array<std::string, 10> flags;
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = CctOnOff(run.flags[i]);
    record.AddOptionFlags(flags);

    // Priority 2 with the quality text "Fine" gives the key "2-Fine". A second run with the same
    // pair replaces the first, and the log lists records in the string order of these keys, not in
    // the order of the runs.
    const std::string key = std::to_string(run.priority) + "-" + run.qualityText;
    // Needed because emplace leaves an existing entry untouched, which would keep the old record.
    records_.erase(key);
    records_.emplace(key, record);
}

std::optional<std::filesystem::path> CEditCustomCctPresenter::GetLogFilePath()
{
    const auto mediaId = facts_.MediaId();
    // Returns without a log line of its own; CreateLogFile has already tested and logged a missing
    // id.
    if (!mediaId || mediaId->empty()) return std::nullopt;
    const std::string name = "CC_LOG_" + *mediaId + ".txt";
    // The id comes from media data: it must name a file in the folder, not
    // a way out of it.
    if (!platform::IsPlainFileName(name) || mediaId->find_first_of("/\\") != std::string::npos) {
        CCT_LOG(0, "fail PathCombine");
        return std::nullopt;
    }
    const auto mediaFolder = facts_.MediaFolder();
    if (!mediaFolder || mediaFolder->empty()) {
        CCT_LOG(0, "fail PathCombine");
        return std::nullopt;
    }
    const std::filesystem::path folder = *mediaFolder / "custom";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        // The folder itself is tested again instead of relying on the creation result, so one that
        // something else made in the meantime is accepted.
        if (!std::filesystem::is_directory(folder, error)) {
            CCT_LOG(static_cast<unsigned>(error.value()), "fail CreateDirectory");
            return std::nullopt;
        }
    }
    return folder / name;
}

bool CEditCustomCctPresenter::CreateLogFile(std::string* logFilePath)
{
    if (logFilePath == nullptr) {
        CCT_LOG(0, "pLogFilePath is NULL");
        return false;
    }
    if (!facts_.MediaId() || facts_.MediaId()->empty()) {
        CCT_LOG(0, "fail GetMediaIdForLog");
        return false;
    }
    const auto path = GetLogFilePath();
    if (!path) {
        CCT_LOG(0, "fail GetLogFilePath");
        return false;
    }
    *logFilePath = path->string();

    // The caller's path is already filled at this point, so it is set even when the write below
    // fails and the result is false.
    std::string content = LocalTimeLine(clock_.WallNow()) + "\r\n\r\n";
    for (const auto& [key, record] : records_) {
        // When it cannot be told whether there are several purposes, the log is written as if
        // there were.
        const bool several = facts_.HasSeveralPurposes().value_or(true);
        for (const std::string& line : record.GetLines(!several)) content += line + "\r\n";
    }
    // Written whole beside the old log and renamed over it: a failed write
    // keeps the old log rather than leaving none.
    int error = 0;
    // 0644 lets the owner write the log and everyone else only read it.
    if (!platform::WriteFileAtomically(*path, content, 0644, &error)) {
        CCT_LOG(error, "fail DeleteFile");
        return false;
    }
    return true;
}

// The log is written anew at each call, so what opens matches the current records. A failed write
// and a failed launch are logged separately but lead to the same message for the user.
void CEditCustomCctPresenter::OpenLogFile()
{
    std::string path;
    bool opened = false;
    if (!CreateLogFile(&path)) {
        CCT_LOG(0, "fail CreateLogFile");
    } else {
        const auto result = platform::OpenWithDesktop(path, launcher_);
        opened = result.started;
        if (!opened) CCT_LOG(result.error, "fail ShellExecute");
    }
    if (!opened && view_ != nullptr) view_->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_ERR_SHOW_LOG}, MB_OK);
}
