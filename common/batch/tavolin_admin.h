#pragma once

// The batch engine: one media operation against the printer named on the
// command line, its result lines in the result log, and a TVL_STATUS that
// the caller maps to the process exit code (BatchExitCode).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/batch/batch_media_services.h"
#include "common/batch/log_file_admin.h"
#include "common/model/pop_header.h"
#include "common/printer_access/printer_discover_data.h"
#include "platform/clock.h"

// Status of the batch operations; presenter codes pass through unchanged.
using TVL_STATUS = int;
inline constexpr TVL_STATUS TVL_OK = 0;
inline constexpr TVL_STATUS TVL_PRESENTER_3 = 3;
inline constexpr TVL_STATUS TVL_READ_FAILED = 11;
inline constexpr TVL_STATUS TVL_LOG_FAILED = 13;
inline constexpr TVL_STATUS TVL_RECEIVE_FAILED = 14;
inline constexpr TVL_STATUS TVL_FOLDER_FAILED = 36;
inline constexpr TVL_STATUS TVL_NOT_SUPPORTED = 42;
inline constexpr TVL_STATUS TVL_CONVERT_FAILED = 44;
inline constexpr TVL_STATUS TVL_FAILURE = 54;
inline constexpr TVL_STATUS TVL_DELETE_ALL = 59;
inline constexpr TVL_STATUS TVL_DELETE_NONE_SHOWN = 60;
inline constexpr TVL_STATUS TVL_DELETE_PROTECTED = 61;
inline constexpr TVL_STATUS TVL_DELETE_CALIBRATED = 62;

// Operation codes, which select the failure word.
inline constexpr int kBatchAdd = 490;
inline constexpr int kBatchRestore = 320;
inline constexpr int kBatchBackup = 208;
inline constexpr int kBatchChecksum = 739;
inline constexpr int kBatchDelete = 105;

// Message ids of the result lines' details.
inline constexpr uint32_t kMsgFirmwareVersionUp = 1314;
inline constexpr uint32_t kMsgMediaFileVersionUp = 1315;
inline constexpr uint32_t kMsgFailure = 1317;
inline constexpr uint32_t kMsgCannotAddMedia = 1318;
inline constexpr uint32_t kMsgUnexpected = 1329;
inline constexpr uint32_t kMsgSaved = 1310;
inline constexpr uint32_t kMsgSaveFailed = 1332;
inline constexpr uint32_t kMsgSuccess = 1340;
inline constexpr uint32_t kMsgMismatchMedia = 1371;
inline constexpr uint32_t kMsgStopPrinter = 1372;
inline constexpr uint32_t kMsgWrongFileInfo = 1380;
inline constexpr uint32_t kMsgProgramVersionUp = 1868;
inline constexpr uint32_t kMsgCancelled = 1581;

// The language every batch operation uses (English).
inline constexpr int kBatchLanguage = 1;

// One media line: id, first name, second name, result word.
struct MediaResultRecord {
    std::string mediaId;
    std::string firstName;
    std::string secondName;
    std::string resultWord;
};

class CTavolinAdmin {
public:
    // `temp` is the folder the work folders are made in (the user's
    // temporary folder by default).
    CTavolinAdmin(const CLogFileAdmin& log, std::string deviceName, std::string address,
                  IBatchMediaServices& services, platform::Clock& clock = platform::SystemClock(),
                  std::string temp = {});
    CTavolinAdmin(const CTavolinAdmin&) = delete;
    CTavolinAdmin& operator=(const CTavolinAdmin&) = delete;
    // Removes the work folder and its temporary file.
    virtual ~CTavolinAdmin();

    virtual TVL_STATUS BusinessAdd(const std::string& package, int language, const std::string& conversion);
    virtual TVL_STATUS BusinessRestore(const std::string& backup, int language);
    virtual TVL_STATUS BusinessBackup(const std::string& destination, int language);
    virtual TVL_STATUS BusinessChecksum(const std::string& popHeaderFile);
    virtual TVL_STATUS BusinessDelete(const std::string& request, int language);
    // Leaves in `candidates` only the media that may be deleted.
    virtual TVL_STATUS DecideDeleteMedia(IBatchPrinterPresenter& presenter, std::vector<std::string>* candidates,
                                         int language);
    virtual TVL_STATUS WriteResultLog(const std::string& address, const std::string& device,
                                      const std::string& resultWord, const std::vector<MediaResultRecord>& records,
                                      const std::string& detail, const std::string& checksum);
    // Address and device name always; the port type and the two folders
    // only when asked for (then a new work folder and a device folder in it
    // are made).
    virtual TVL_STATUS SetPrinter(int operation, std::string* address, std::string* device, int* portType,
                                  std::string* workFolder, std::string* deviceFolder);
    virtual bool DeleteUsedMediaFiles(const std::string& miniPop, const std::string& packageModelFolder,
                                      const std::string& printerModelFolder);

    // Makes the work folder (when `workFolder` is empty) and in it the
    // sub-folder "<device>_<seconds since 1970>".
    bool CreatePrinterTempDir(std::string* workFolder, std::string* subFolder);
    // A second sub-folder of the work folder, apart from those made before:
    // named after the first second from now whose name is free, so that no
    // run waits for the clock to turn.
    bool CreateFurtherPrinterTempDir(std::string* workFolder, std::string* subFolder);
    // A new "<temp>/tvlTempXXXXXX.dir" beside its (kept) temporary file.
    static bool CreateTvlTempDir(const std::string& temp, std::string* folder);

    CLogFileAdmin& ResultLog() { return log_; }
    const std::string& WorkFolder() const { return workFolder_; }

private:
    // The sub-folder of this second's name; with `apart`, of the first
    // second's name not taken yet.
    bool MakePrinterTempDir(std::string* workFolder, std::string* subFolder, bool apart);
    void FailureLine(uint32_t message, int operation) const;
    // One line per media; `resultWord` gives each media's word.
    std::vector<std::string> MediaLines(IBatchMediaPresenter& presenter, const std::vector<std::string>& ids,
                                        const std::function<std::string(const std::string&)>& resultWord,
                                        int language, bool* ok);
    // After a step that failed, reads the printer's header once more (for a
    // short grace past the operation's bound): false when it cannot be read.
    bool SettleWithPrinter(IBatchPrinterPresenter& presenter);
    TVL_STATUS ReadPrinterData(const CPrinterDiscoverData& printer, int operation, bool* roll, bool* asf);

    CLogFileAdmin log_;
    std::string deviceName_;
    std::string address_;
    std::string workFolder_;
    IBatchMediaServices& services_;
    platform::Clock* clock_;
    std::string temp_;
};

// Items 0 device name, 5 port type, 2 address; false when one cannot be set.
bool setPrinterDiscoverData(CPrinterDiscoverData& data, const std::string& device, int portType,
                            const std::string& address);
// True when the printer answers the capability query and offers the media
// service.
bool CheckPrinterSupported(IBatchMediaServices& services, const CPrinterDiscoverData& printer);
// Appends a block with the copy's pending lines and one failure line.
bool WriteErrorResultLine(CLogFileAdmin log, const std::string& address, const std::string& device,
                          const std::string& detail, int operation);
// (database time + every per-media checksum read as hex) mod 65536, in
// lower-case hexadecimal without leading zeros.
std::string MakePopHeaderChecksumText(const CPopHeader& header);
// "add_ng", "restore_ng", …; empty for an unknown code.
std::string FailureWord(int operation);
// The word of a media line whose state on the printer could not be learned
// after a step that failed: "add_unknown", "restore_unknown",
// "delete_unknown"; empty for another code.
std::string UnknownWord(int operation);
// Whether the printer's header lists the media with the checksum a send
// gave it (never for an empty checksum).
bool HoldsAsSent(const CPopHeader& printer, const std::string& id, const std::string& sentChecksum);

// The exit code of a batch run of `operation` ("/add", …) that ended with `result`.
int BatchExitCode(const std::string& operation, TVL_STATUS result);
