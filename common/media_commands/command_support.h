#pragma once

// What the media commands of the main form and the media list dialogs
// share: the message ids they report, the four-line printer-communication
// text, file names made from printer and media names, the replacement of a
// user's file by a finished copy, and the check-box rule of the lists.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/foundation/message_box.h"
#include "common/shell/progress_runner.h"

class CPrinterMediaPresenter;

namespace mediacmd {

inline constexpr uint32_t kMsgSelectMediaFirst = 1300;
inline constexpr uint32_t kMsgConfirmNotReflected = 1302;
inline constexpr uint32_t kMsgConfirmUpdate = 1306;
inline constexpr uint32_t kMsgSaved = 1310;
inline constexpr uint32_t kMsgConfirmBackup = 1311;
inline constexpr uint32_t kMsgFirmwareTooOld = 1314;
inline constexpr uint32_t kMsgMediaFileTooNew = 1315;
inline constexpr uint32_t kMsgUpdateCancelled = 1316;
inline constexpr uint32_t kMsgUpdateFailed = 1317;
inline constexpr uint32_t kMsgSelectMedia = 1320;
inline constexpr uint32_t kMsgCannotDeleteAll = 1325;
inline constexpr uint32_t kMsgCannotDeleteSelected = 1326;
inline constexpr uint32_t kMsgUnexpected = 1329;
inline constexpr uint32_t kMsgSaveFailed = 1332;
inline constexpr uint32_t kMsgUpdated = 1340;
inline constexpr uint32_t kMsgCommunication = 1363;  // with 1364 to 1366
inline constexpr uint32_t kMsgOtherModel = 1371;
inline constexpr uint32_t kMsgFileInvalid = 1380;
inline constexpr uint32_t kMsgCannotHideAll = 1384;
inline constexpr uint32_t kMsgCancelled = 1581;
inline constexpr uint32_t kMsgCannotHideSelected = 1633;
inline constexpr uint32_t kMsgDatabaseFull = 1688;
inline constexpr uint32_t kMsgCommonCalibration = 1745;
inline constexpr uint32_t kMsgNotConnected = 1775;
inline constexpr uint32_t kMsgMediaMismatch = 1869;

inline constexpr uint32_t kAppNameId = 1174;
inline constexpr uint32_t kUpdatingId = 1305;
inline constexpr uint32_t kReadingPackageId = 1445;
inline constexpr uint32_t kSavingMediaId = 1446;
inline constexpr uint32_t kPackageFilterId = 1455;
inline constexpr uint32_t kBackupFilterId = 1456;

inline constexpr const char* kBackupSuffix = "_backup.amb";
inline constexpr const char* kExportSuffix = "_export.am1x";

// Dialog operations' results besides 0.
inline constexpr int kReported = 54;
inline constexpr int kUserStopped = 55;

// Presenter results that mean the printer could not be reached.
inline bool IsCommunicationFailure(int result)
{
    return result == 10 || result == 21;
}

// Strings 1363 to 1366, one a line.
std::string CommunicationText();
// The four-line text in an error box; `reportedId` goes to the error event.
int ShowCommunicationError(WindowHandle parent, uint32_t reportedId);
// A message id thrown by a command: its box, or for 1363 the four-line text
// reporting `communicationId`.
int ShowCommandFailure(WindowHandle parent, uint32_t messageId, uint32_t communicationId = kMsgCommunication);

// A name that came from a printer or a user as one plain file-name
// component: path separators, characters that file systems or shells
// refuse, and control characters become "_", and a name of dots alone is
// prefixed. The empty name stays empty.
std::string SafeFileNameComponent(const std::string& name);

// Copies `source` over `target` through a temporary file beside the target,
// so that a failed copy leaves the target as it was. False on any failure.
bool CopyFileReplacing(const std::string& source, const std::string& target);

// How a progress dialog ended.
struct ProgressOutcome {
    int dialogResult = kProgressCancel;
    int workerResult = 1;
};
using RunProgressFn = std::function<ProgressOutcome(const std::string& title, const std::string& message,
                                                    ProgressRunner::Worker worker, bool cancellable,
                                                    std::function<void()> cancel)>;

// The rows whose check box follows a changed one: every selected row when
// the changed row is selected, else the row alone.
std::vector<int> RowsFollowingCheck(int row, const std::vector<int>& selectedRows);

// Whether the printer carried out its common calibration with one of the
// media: the presenter's answer (0, or 10/21 when the printer cannot be
// asked). Tests answer without a printer.
using CalibrationCheckFn =
    std::function<uint32_t(CPrinterMediaPresenter& presenter, const std::vector<std::string>& ids, bool* executed)>;
CalibrationCheckFn PrinterCalibrationCheck();

// Titles 1174 and `messageId`, logging when one cannot be had.
void LoadProgressTexts(uint32_t messageId, std::string* title, std::string* message);

}  // namespace mediacmd
