// The batch framework: SetPrinter and the work folders, the support check,
// result lines and the clean-up; the restore, backup, checksum and delete
// operations. The add operation is in business_add.cpp.

#include "common/batch/tavolin_admin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/batch/batch_run.h"
#include "common/batch/delete_request.h"
#include "common/foundation/app_log.h"
#include "common/foundation/filesystem.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_access/operation_bound.h"
#include "common/printer_access/printer_media_queries.h"
#include "platform/atomic_file.h"
#include "platform/confined_folder.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

// How long the reading of what the printer holds may take once the
// operation's bound has passed.
constexpr std::chrono::seconds kClosingGrace{30};

// One result line; the columns hold names from the command line and from
// the printer, whose control characters must not break the line.
std::string Joined(std::initializer_list<std::string> columns)
{
    std::string line;
    for (const std::string& column : columns) {
        if (!line.empty()) line += ',';
        line += EscapedLogText(column);
    }
    return line;
}

// The detail text of a message; empty (and logged) when there is none. A
// failure of a run the operator cancelled is the cancel.
std::string Detail(uint32_t message, const char* failureLog = "fail LoadDetailMsg")
{
    // The two success messages are exempt: a run that finished its work before the cancel was
    // noticed still reports success, while another message is replaced by the cancel text.
    if (BatchCancelRequested() && message != kMsgSuccess && message != kMsgSaved) message = kMsgCancelled;
    std::string text = LoadUiString(message);
    if (text.empty()) TVL_APP_LOG(APP_LOG_ERROR, message, "%s", failureLog);
    return text;
}

// Chooses the message for a restore's summary line. Codes without a case of their own get the
// general failure text. BusinessRestore returns early on 11, 17 and 18, so those do not arrive
// here.
uint32_t RestoreDetail(uint32_t result)
{
    switch (result) {
    case 0: return kMsgSuccess;
    case 10: case 21: return kMsgStopPrinter;
    case 16: return kMsgMismatchMedia;
    case 56: return kMsgMediaFileVersionUp;
    case 58: return kMsgProgramVersionUp;
    default: return kMsgFailure;
    }
}

// The counterpart for backups. The same number can need another message than in a restore: 17 has
// a firmware message here, while BusinessRestore handles 17 as a backup file it could not read.
uint32_t BackupDetail(uint32_t result)
{
    switch (result) {
    case 0: return kMsgSaved;
    case 10: case 21: return kMsgStopPrinter;
    case 17: return kMsgFirmwareVersionUp;
    case 56: return kMsgMediaFileVersionUp;
    default: return kMsgSaveFailed;
    }
}

// Deletes a file that may be absent; false only when it exists and stays.
bool RemoveFileIfPresent(const std::string& path, std::error_code& error)
{
    // Looks at the entry itself and does not follow a link, so a link whose target is gone still
    // counts as present and is removed.
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) {
        // The lookup may have left a "not found" error behind; it is cleared because absence is a
        // success here and callers log this error object.
        error.clear();
        return true;
    }
    return !error && fs::remove(path, error) && !error;
}

}  // namespace

// The result word that error lines carry for an operation. An unlisted operation gives an empty
// string, which leaves that column of the line blank.
std::string FailureWord(int operation)
{
    switch (operation) {
    case kBatchAdd: return "add_ng";
    case kBatchRestore: return "restore_ng";
    case kBatchBackup: return "backup_ng";
    case kBatchChecksum: return "checksum_ng";
    case kBatchDelete: return "delete_ng";
    default: return {};
    }
}

// The word for a media whose state could not be read back after a lost confirmation. Backup and
// checksum change nothing on the printer, so they have no such word and get an empty string.
std::string UnknownWord(int operation)
{
    switch (operation) {
    case kBatchAdd: return "add_unknown";
    case kBatchRestore: return "restore_unknown";
    case kBatchDelete: return "delete_unknown";
    default: return {};
    }
}

// Tells whether the printer holds a media exactly as this run sent it. Equal checksums are not
// enough: the id must also stand in the media order, so an entry left in the checksum table alone
// does not count.
bool HoldsAsSent(const CPopHeader& printer, const std::string& id, const std::string& sentChecksum)
{
    // Without a recorded checksum there is nothing to compare, and the media counts as not held.
    // Otherwise an empty text on the printer's side would match an empty one here.
    if (sentChecksum.empty()) return false;
    const auto held = printer.GetChecksums().find(id);
    return held != printer.GetChecksums().end() && held->second == sentChecksum &&
           std::find(printer.GetMediaOrder().begin(), printer.GetMediaOrder().end(), id) !=
               printer.GetMediaOrder().end();
}

// Maps an operation's status to the process exit code. The first four tests apply whatever the
// operation is, so TVL_READ_FAILED under "/delete" gives 10 and not 13. After them the code
// depends on the operation, and an unknown operation gives 1.
int BatchExitCode(const std::string& operation, TVL_STATUS result)
{
    if (result == TVL_PRESENTER_3) return 9;
    if (result == TVL_NOT_SUPPORTED) return 5;
    if (result == TVL_READ_FAILED) return 10;
    if (result == TVL_OK) return 0;
    if (operation == "/add") return 2;
    if (operation == "/backup") return 3;
    if (operation == "/checksum") return 11;
    if (operation == "/delete") {
        // The delete decisions become consecutive codes from 14: TVL_DELETE_ALL gives 14, the
        // status one above it 15, and so on. This relies on the numeric order of the status
        // values, so inserting or reordering them changes the exit codes.
        if (result >= TVL_DELETE_ALL && result <= TVL_DELETE_CALIBRATED) return 14 + (result - TVL_DELETE_ALL);
        return 13;
    }
    if (operation == "/restore") return 4;
    return 1;
}

// Adds the header's time, cut to 32 bits, and its checksums read as hexadecimal, then writes the
// sum modulo 65536 in lower-case hexadecimal without padding. A time of 65530 and one checksum "a"
// (10) give 65540, which leaves 4, so the text is "4".
std::string MakePopHeaderChecksumText(const CPopHeader& header)
{
    // The 64-bit sum may wrap without harm to the result, because 65536 divides 2 to the power 64
    // and the remainder stays the same.
    uint64_t sum = static_cast<uint32_t>(header.GetPopDbTime());
    for (const auto& [key, text] : header.GetChecksums()) {
        // A text that does not read as a hexadecimal number adds nothing.
        if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            continue;
        // The test above limits the text to 16 hexadecimal digits, which is what fits in 64 bits;
        // a longer number would make stoull throw.
        sum += std::stoull(text, nullptr, 16);
    }
    char out[16];
    std::snprintf(out, sizeof out, "%x", static_cast<unsigned>(sum % 65536));
    return out;
}

// Fills in the three items that name a printer. It stops at the first item that is refused, so
// after false the data may be partly filled and should not be used.
bool setPrinterDiscoverData(CPrinterDiscoverData& data, const std::string& device, int portType,
                            const std::string& address)
{
    return data.SetItem(kDiscoverItemDeviceName, device) &&
           data.SetItem(kDiscoverItemPortType, std::to_string(portType)) && data.SetItem(kDiscoverItemPort, address);
}

// Asks the printer through a presenter made for this question alone, without folders or input
// bins. A printer that cannot be asked and one that reports no media both give false; the
// application log tells them apart.
bool CheckPrinterSupported(IBatchMediaServices& services, const CPrinterDiscoverData& printer)
{
    std::unique_ptr<IBatchPrinterPresenter> presenter = services.MakePrinterPresenter(printer, {}, {}, false, false);
    // Starts at the "no media" value, so a presenter that reports success without setting the kind
    // leads to "unsupported".
    int kind = kCapabilityNoMedia;
    if (presenter == nullptr || presenter->GetCapability(&kind) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckPrinterSupported");
        return false;
    }
    if (kind == kCapabilityNoMedia) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail UnsupportedPrinter");
        return false;
    }
    return true;
}

// Takes the log by value on purpose: the error line is added to a copy, which is written at once,
// and the caller's pending lines stay as they were. Lines already pending in the caller's log are
// part of the copy and are written with it.
bool WriteErrorResultLine(CLogFileAdmin log, const std::string& address, const std::string& device,
                          const std::string& detail, int operation)
{
    log.AddLine(Joined({address, device, "0", FailureWord(operation), detail}));
    return log.Write();
}

// The clock is kept as a pointer and so must outlive this object. An empty temp means the
// platform's temporary folder; another value lets the caller choose where the work folders are
// made.
CTavolinAdmin::CTavolinAdmin(const CLogFileAdmin& log, std::string deviceName, std::string address,
                             IBatchMediaServices& services, platform::Clock& clock, std::string temp)
    : log_(log),
      deviceName_(std::move(deviceName)),
      address_(std::move(address)),
      services_(services),
      clock_(&clock),
      temp_(temp.empty() ? platform::TempFolder().string() : std::move(temp))
{
}

// Removes what CreateTvlTempDir made for this run: the work folder with its contents and the
// temporary file whose name it was derived from. Failures are logged and nothing more, since a
// destructor has no result to give.
CTavolinAdmin::~CTavolinAdmin()
{
    // No work folder was made, as in a checksum run or when its creation failed, so there is
    // nothing to remove.
    if (workFolder_.empty()) return;
    std::error_code error;
    // A backup leaves here every received archive and each expanded into
    // a folder of its own.
    if (const int removed = platform::RemoveTree(workFolder_); removed != 0)
        TVL_APP_LOG(APP_LOG_ERROR, removed,
                    "fails to delete all files under the directory and to delete the root directory.[%s]",
                    workFolder_.c_str());
    // The folder is its temporary file's path plus ".dir"; only that suffix
    // is taken off, so a ".dir" higher up in the path never names a victim.
    static constexpr std::string_view kSuffix = ".dir";
    if (workFolder_.size() > kSuffix.size() && workFolder_.ends_with(kSuffix)) {
        // For a work folder "/tmp/tvlTempX.dir" this gives "/tmp/tvlTempX", the file that reserved
        // the name.
        const std::string file = workFolder_.substr(0, workFolder_.size() - kSuffix.size());
        if (!RemoveFileIfPresent(file, error))
            TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fails to delete the root temp file.[%s]", file.c_str());
    }
}

// Writes an error block at once through a copy of the log, so a caller can use it and return
// without touching log_. Its result is not passed on; the caller returns its own status.
void CTavolinAdmin::FailureLine(uint32_t message, int operation) const
{
    WriteErrorResultLine(log_, address_, deviceName_, Detail(message), operation);
}

// Makes a unique folder in two steps: a unique temporary file reserves a name, and the folder
// takes that name plus ".dir". The file stays beside the folder for as long as it is used, and the
// destructor removes both. The output is set on success alone.
bool CTavolinAdmin::CreateTvlTempDir(const std::string& temp, std::string* folder)
{
    if (folder == nullptr) return false;
    if (temp.empty() || !fs::is_directory(temp)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetTempDir");
        return false;
    }
    const std::optional<fs::path> file = platform::MakeUniqueTempFile("tvlTemp", temp);
    if (!file) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetTempFileName");
        return false;
    }
    const std::string path = file->string() + ".dir";
    std::error_code error;
    // The file's name is unique, but a folder with the added suffix may be left from an earlier
    // run. It is removed first, so the run starts empty and create_directory below does not find
    // it existing.
    if (fs::symlink_status(path, error).type() != fs::file_type::not_found) {
        fs::remove_all(path, error);
        if (error) {
            TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail DeleteDirectory");
            return false;
        }
    }
    // create_directory returns false without an error when the folder already exists, so both
    // answers are tested: success means that this call made the folder.
    if (!fs::create_directory(path, error) || error) {
        TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail CreateTvlTempDir");
        return false;
    }
    // Replaces the default mode by access for the owner alone, because the folder will hold copies
    // of backups and received media.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
    *folder = path;
    return true;
}

// Makes the device folder, and first the work folder when the caller's is empty. A second call
// within the same second gets the same device folder again; CreateFurtherPrinterTempDir is the
// variant that insists on a new one.
bool CTavolinAdmin::CreatePrinterTempDir(std::string* workFolder, std::string* subFolder)
{
    return MakePrinterTempDir(workFolder, subFolder, false);
}

bool CTavolinAdmin::CreateFurtherPrinterTempDir(std::string* workFolder, std::string* subFolder)
{
    return MakePrinterTempDir(workFolder, subFolder, true);
}

// Shared by the two methods above. The work folder is made and remembered for the destructor when
// the caller passes an empty one; a folder passed in is used as it is and not remembered here.
bool CTavolinAdmin::MakePrinterTempDir(std::string* workFolder, std::string* subFolder, bool apart)
{
    if (workFolder == nullptr || subFolder == nullptr) return false;
    if (workFolder->empty()) {
        if (!CreateTvlTempDir(temp_, workFolder)) return false;
        workFolder_ = *workFolder;
    }
    // The device folder is named after the device and the wall clock in seconds. With `apart`, a
    // taken name moves on to the next second: if "dev_100" and "dev_101" exist, the result is
    // "dev_102".
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_->WallNow().time_since_epoch()).count();
    std::error_code error;
    // The names of seconds to come are as good as the one a wait would give.
    while (apart && fs::exists(fs::path(*workFolder) / (deviceName_ + "_" + std::to_string(seconds)), error))
        ++seconds;
    const std::string name = deviceName_ + "_" + std::to_string(seconds);
    // The device name comes from the command line: it may only name a
    // folder of its own.
    if (!platform::IsPlainFileName(name)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreateDeviceDir");
        return false;
    }
    const std::string path = (fs::path(*workFolder) / name).string();
    // An existing folder is accepted, which is what lets calls without `apart` share one within a
    // second.
    if (!fs::is_directory(path, error) && (!fs::create_directory(path, error) || error)) {
        TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail CreateDeviceDir");
        return false;
    }
    *subFolder = path;
    return true;
}

// Hands out the printer's address and name and, when both folder pointers are given, makes the
// run's folders. BusinessChecksum passes null for them and for the port type, since it needs
// neither. On failure the outputs are untouched and an error line has already been written, so
// callers just return the status.
TVL_STATUS CTavolinAdmin::SetPrinter(int operation, std::string* address, std::string* device, int* portType,
                                     std::string* workFolder, std::string* deviceFolder)
{
    if (address == nullptr || device == nullptr) return TVL_FAILURE;
    std::string work, sub;
    if (workFolder != nullptr && deviceFolder != nullptr && !CreatePrinterTempDir(&work, &sub)) {
        FailureLine(kMsgUnexpected, operation);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreatePrinterTempDir");
        return TVL_FOLDER_FAILED;
    }
    *address = address_;
    *device = deviceName_;
    // No batch launch names a USB printer.
    if (portType != nullptr) *portType = address_.find(':') != std::string::npos ? 2 : 1;
    if (workFolder != nullptr && deviceFolder != nullptr) {
        *workFolder = work;
        *deviceFolder = sub;
    }
    return TVL_OK;
}

// Adds the summary line and then one line per media to the pending lines, and writes them as one
// block. The caller clears the log first, or older lines would come before the summary.
TVL_STATUS CTavolinAdmin::WriteResultLog(const std::string& address, const std::string& device,
                                         const std::string& resultWord, const std::vector<MediaResultRecord>& records,
                                         const std::string& detail, const std::string& checksum)
{
    log_.AddLine(Joined({address, device, checksum, resultWord, detail}));
    // An empty list is noted in the application log but is no failure: the summary line is still
    // written.
    if (records.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "media result is empty.");
    for (const MediaResultRecord& record : records)
        log_.AddLine(Joined({record.mediaId, record.firstName, record.secondName, record.resultWord}));
    if (!log_.Write()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to write log file.");
        return TVL_LOG_FAILED;
    }
    return TVL_OK;
}

// Clears away one sent media: its file, the folder named after that file in the package's model
// folder, the copy under "mediaFile" in the printer's model folder, and the folder of that name
// there. It stops at the first thing that cannot be removed, and things already absent count as
// removed.
bool CTavolinAdmin::DeleteUsedMediaFiles(const std::string& miniPop, const std::string& packageModelFolder,
                                         const std::string& printerModelFolder)
{
    std::error_code error;
    if (!RemoveFileIfPresent(miniPop, error)) {
        TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail to delete the file. miniPopFile:[%s]", miniPop.c_str());
        return false;
    }
    const std::string name = fs::path(miniPop).filename().string();
    // The name is about to be joined to two folders and removed with its whole tree. An empty
    // name, for instance, would make the path mean the model folder itself.
    if (!platform::IsPlainFileName(name)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail to combine path. Dir:[%s], File:[%s]", packageModelFolder.c_str(),
                    name.c_str());
        return false;
    }
    auto removeFolder = [&](const std::string& folder) {
        fs::remove_all(fs::path(folder) / name, error);
        if (!error) return true;
        TVL_APP_LOG(APP_LOG_ERROR, error.value(),
                    "fails to delete all files under the directory and to delete the root directory.[%s]",
                    (fs::path(folder) / name).c_str());
        return false;
    };
    if (!removeFolder(packageModelFolder)) return false;
    const std::string copy = (fs::path(printerModelFolder) / "mediaFile" / name).string();
    if (!RemoveFileIfPresent(copy, error)) {
        TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail to delete the file. MiniPop:[%s]", copy.c_str());
        return false;
    }
    return removeFolder(printerModelFolder);
}

// The capability read has to come first, because both input bin questions are answered from the
// data it stores. Each failure writes its own error line, so callers return the status without
// reporting again.
TVL_STATUS CTavolinAdmin::ReadPrinterData(const CPrinterDiscoverData& printer, int operation, bool* roll, bool* asf)
{
    if (services_.GetPrinterCapabilityData(printer) != 0) {
        FailureLine(kMsgUnexpected, operation);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPrinterCapabilityData");
        return TVL_FAILURE;
    }
    if (services_.CheckRollInputbinSupport(roll) != 0) {
        FailureLine(kMsgUnexpected, operation);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckRollInputbinSupport");
        return TVL_FAILURE;
    }
    if (const uint32_t result = services_.CheckSupportAsfInputbinFromPhysical(asf); result != 0) {
        FailureLine(kMsgUnexpected, operation);
        TVL_APP_LOG(APP_LOG_ERROR, result, "fail CheckSupportAsfInputbinFromPhysical");
        return TVL_FAILURE;
    }
    return TVL_OK;
}

// Reads the printer's state once more after an operation whose outcome is in doubt. The grace
// lasts until this method returns and gives the reading its own time, since the doubt may come
// from the operation having used up its bound. On false the caller has to treat the media as
// unknown.
bool CTavolinAdmin::SettleWithPrinter(IBatchPrinterPresenter& presenter)
{
    const OperationGrace grace(kClosingGrace);
    if (const uint32_t result = presenter.SettleWithPrinter(); result != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, result, "fail to read what the printer holds.");
        return false;
    }
    return true;
}

// Builds one log line per id, in the order given, with the result word supplied by the caller's
// function. At the first media that cannot be read it stops with *ok false and returns the lines
// made so far, which the callers still write to the log.
std::vector<std::string> CTavolinAdmin::MediaLines(IBatchMediaPresenter& presenter,
                                                   const std::vector<std::string>& ids,
                                                   const std::function<std::string(const std::string&)>& resultWord,
                                                   int language, bool* ok)
{
    std::vector<std::string> lines;
    *ok = false;
    for (const std::string& id : ids) {
        CMiniPOP miniPop;
        if (const uint32_t result = presenter.PullMiniPop(id, &miniPop); result != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, result, "failed to pull mini pop.");
            return lines;
        }
        std::string mitName, hmiName;
        if (const uint32_t result = presenter.GetMediaNamebyMediaID(id, &mitName, &hmiName, language); result != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, result, "failed to pull media name.");
            return lines;
        }
        lines.push_back(Joined({id, mitName, hmiName, resultWord(id)}));
    }
    *ok = true;
    return lines;
}

// Copies the backup into the run's folder, checks the printer, receives its header and id, and has
// the presenter restore the copy. A failure code is not taken as final: the printer's header is
// read again, and the run succeeds after all if the printer holds the backup's media as sent. The
// result is one log block with a summary line followed by a line per media.
TVL_STATUS CTavolinAdmin::BusinessRestore(const std::string& backup, int language)
{
    // Declared first so that it covers the operation until the method returns, whichever return
    // that is. SettleWithPrinter adds a separate allowance for the closing read.
    const OperationBound bound(*clock_, ConfiguredOperationTimeout());
    services_.CountUp("BusinessRestore");
    services_.SetAnalyticsFunction(1);
    std::string address, device, work, deviceFolder;
    int portType = 3;
    if (const TVL_STATUS result = SetPrinter(kBatchRestore, &address, &device, &portType, &work, &deviceFolder);
        result != TVL_OK) {
        TVL_APP_LOG(APP_LOG_ERROR, result, "fail to pre-process.");
        return result;
    }
    // The restore works on this copy, so the last argument of RestoreMedia, which permits deleting
    // the source, concerns the copy and not the operator's file.
    const std::string copy = (fs::path(deviceFolder) / (deviceName_ + "_export.am1x")).string();
    std::error_code error;
    if (!RemoveFileIfPresent(copy, error)) {
        TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail DeleteModeMifFile");
        FailureLine(kMsgUnexpected, kBatchRestore);
        return TVL_FAILURE;
    }
    if (!fs::copy_file(backup, copy, fs::copy_options::overwrite_existing, error) || error) {
        FailureLine(kMsgWrongFileInfo, kBatchRestore);
        TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail CopyMifFile");
        return TVL_FAILURE;
    }
    CPrinterDiscoverData printer;
    if (!setPrinterDiscoverData(printer, deviceName_, portType, address_)) {
        FailureLine(kMsgUnexpected, kBatchRestore);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail setPrinterDiscoverData");
        return TVL_FAILURE;
    }
    if (!CheckPrinterSupported(services_, printer)) {
        FailureLine(kMsgUnexpected, kBatchRestore);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Not Support Printer");
        return TVL_NOT_SUPPORTED;
    }
    bool roll = false, asf = false;
    // ReadPrinterData has already written the error line, so nothing is reported here a second
    // time.
    if (const TVL_STATUS result = ReadPrinterData(printer, kBatchRestore, &roll, &asf); result != TVL_OK)
        return result;
    services_.SetSelectedPrinter(printer.GetItem(kDiscoverItemDeviceName));

    std::unique_ptr<IBatchPrinterPresenter> presenter =
        services_.MakePrinterPresenter(printer, work, deviceFolder, roll, asf);
    std::string printerId;
    TVL_STATUS raised = TVL_OK;
    // The header must be in before RestoreMedia, which is told to use the received one instead of
    // fetching it, and before the printer's id is asked for.
    if (presenter->ReceivePopHeaderFile() != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReceivePopHeader");
        raised = TVL_RECEIVE_FAILED;
    } else if (presenter->GetPrinterId(&printerId) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReceivePopHeader");
        raised = TVL_READ_FAILED;
    }
    if (raised != TVL_OK) {
        FailureLine(kMsgWrongFileInfo, kBatchRestore);
        TVL_APP_LOG(APP_LOG_ERROR, raised, "fail Read Backup File");
        return raised;
    }

    log_.Clear();
    uint32_t restored = presenter->RestoreMedia(copy, language, 0, printerId, true);
    // These codes end the run as an unreadable backup file, with an error line and no media lines,
    // and without reading the printer again.
    if (restored == 11 || restored == 17 || restored == 18) {
        FailureLine(kMsgWrongFileInfo, kBatchRestore);
        TVL_APP_LOG(APP_LOG_ERROR, restored, "fail Read Backup File");
        return TVL_READ_FAILED;
    }
    // The backup's media, each with the word of what the printer holds of
    // it: a list that stopped half-way, or whose confirmation was lost, has
    // restored some of them, and the printer's header, read once more,
    // tells which.
    const std::vector<std::string> ids = presenter->RestoredMediaIds();
    // Stays true when the restore succeeded, since nothing then needs reading back. It turns false
    // when the printer could not be read, and the media are then reported as unknown, not as
    // failed.
    bool known = true;
    if (restored != 0) {
        known = SettleWithPrinter(*presenter);
        const CPopHeader printer = presenter->GetPopHeader();
        // A restore counts as complete when the printer lists exactly the backup's media in the
        // same order and holds each with the checksum sent. An empty id list cannot turn a failure
        // into a success, though the loop below would find nothing wrong with it.
        bool whole = known && !ids.empty() && printer.GetMediaOrder() == ids;
        for (const std::string& id : ids) whole = whole && HoldsAsSent(printer, id, presenter->SentChecksum(id));
        // The work was done and only its confirmation was lost, so the summary line, the media
        // words and the return value all follow from 0 from here on.
        if (whole) restored = 0;
    }
    // Taken after the possible second reading, so the checksum in the summary line and the words
    // of the media describe the same state of the printer.
    const CPopHeader held = presenter->GetPopHeader();
    const auto mediaWord = [&](const std::string& id) -> std::string {
        if (restored == 0) return "restore_ok";
        if (!known) return UnknownWord(kBatchRestore);
        return HoldsAsSent(held, id, presenter->SentChecksum(id)) ? "restore_ok" : "restore_ng";
    };
    const std::string word = restored == 0 ? "restore_ok" : "restore_ng";
    const std::string checksum = MakePopHeaderChecksumText(held);
    log_.AddLine(Joined({address, device, checksum, word, Detail(RestoreDetail(restored))}));
    bool linesOk = false;
    for (const std::string& line : MediaLines(*presenter, ids, mediaWord, language, &linesOk)) log_.AddLine(line);
    // The summary line and the media lines made before the failure are still written, so the log
    // shows how the restore ended even though the run returns a failure.
    if (!linesOk) {
        log_.Write();
        return TVL_FAILURE;
    }
    if (!log_.Write()) return TVL_LOG_FAILED;
    return restored == 0 ? TVL_OK : TVL_FAILURE;
}

// Receives the printer's media into a working file in the run's folder and then puts a whole copy
// at the destination. The log block has a summary line and one line per media, all media carrying
// the same word, because a backup succeeds or fails as a whole.
TVL_STATUS CTavolinAdmin::BusinessBackup(const std::string& destination, int language)
{
    const OperationBound bound(*clock_, ConfiguredOperationTimeout());
    services_.CountUp("BusinessBackup");
    services_.SetAnalyticsFunction(2);
    std::string address, device, work, deviceFolder;
    int portType = 3;
    if (const TVL_STATUS result = SetPrinter(kBatchBackup, &address, &device, &portType, &work, &deviceFolder);
        result != TVL_OK) {
        TVL_APP_LOG(APP_LOG_ERROR, result, "fail to pre-process.");
        return result;
    }
    const std::string working = (fs::path(deviceFolder) / (deviceName_ + "_backup.amb")).string();
    std::error_code error;
    if (!RemoveFileIfPresent(working, error)) {
        TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail DeleteModeMifFile");
        FailureLine(kMsgUnexpected, kBatchBackup);
        return TVL_FAILURE;
    }
    CPrinterDiscoverData printer;
    if (!setPrinterDiscoverData(printer, deviceName_, portType, address_)) {
        FailureLine(kMsgUnexpected, kBatchBackup);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail setPrinterDiscoverData");
        return TVL_FAILURE;
    }
    if (!CheckPrinterSupported(services_, printer)) {
        FailureLine(kMsgUnexpected, kBatchBackup);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SupportedPrinter");
        return TVL_NOT_SUPPORTED;
    }
    services_.SetSelectedPrinter(printer.GetItem(kDiscoverItemDeviceName));
    // Drops lines already pending, because FailureLine writes a copy of the whole log: the error
    // lines below should stand alone in their block.
    log_.Clear();
    bool roll = false, asf = false;
    if (const TVL_STATUS result = ReadPrinterData(printer, kBatchBackup, &roll, &asf); result != TVL_OK)
        return result;

    std::unique_ptr<IBatchPrinterPresenter> presenter =
        services_.MakePrinterPresenter(printer, work, deviceFolder, roll, asf);
    const uint32_t backedUp = presenter->BackupMedia(working, true);
    const std::string word = backedUp == 0 ? "backup_ok" : "backup_ng";
    // The destination is replaced only once the printer's media are in, and
    // then only by a whole copy: a full disk keeps the previous backup.
    int copyError = 0;
    // The copy is tried before the summary line is added, so a failed copy yields one error line
    // and no "backup_ok" beside it. After a failed backup this step is skipped and the destination
    // is left alone.
    if (backedUp == 0 && !platform::CopyFileAtomically(working, destination, 0644, &copyError)) {
        FailureLine(kMsgUnexpected, kBatchBackup);
        TVL_APP_LOG(APP_LOG_ERROR, copyError, "fail CopyFile");
        return TVL_FAILURE;
    }
    const std::string checksum = MakePopHeaderChecksumText(presenter->GetPopHeader());
    log_.AddLine(Joined({address, device, checksum, word, Detail(BackupDetail(backedUp))}));
    // A successful backup left in the presenter every media it wrote: the
    // written file is read back only for names in another language (or,
    // after a failure, to find that there is none).
    const bool held = backedUp == 0 && language == kBackupNameLanguage;
    // The summary line is already pending, so even when the file cannot be read back, the write
    // below records how the backup ended.
    if (!held && presenter->ImportMediaFile(working, kImportBackup, language, nullptr) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReadBackupFile");
        log_.Write();
        return TVL_FAILURE;
    }
    bool linesOk = false;
    // The ids come from the presenter's header in the printer's media order, so the log lists the
    // media in that order.
    const std::vector<std::string> lines = MediaLines(
        *presenter, presenter->GetPopHeader().GetMediaOrder(), [&](const std::string&) { return word; }, language,
        &linesOk);
    for (const std::string& line : lines) log_.AddLine(line);
    if (!linesOk) {
        log_.Write();
        return TVL_FAILURE;
    }
    if (!log_.Write()) return TVL_LOG_FAILED;
    return backedUp == 0 ? TVL_OK : TVL_FAILURE;
}

// Works from a header file and does not contact the printer, so it makes no work folder and sets
// no time bound. Address and device serve to label the result line.
TVL_STATUS CTavolinAdmin::BusinessChecksum(const std::string& popHeaderFile)
{
    std::string address, device;
    if (const TVL_STATUS result = SetPrinter(kBatchChecksum, &address, &device, nullptr, nullptr, nullptr);
        result != TVL_OK) {
        TVL_APP_LOG(APP_LOG_ERROR, result, "fail to pre-process.");
        return result;
    }
    log_.Clear();
    CPopHeader header(popHeaderFile);
    // An empty path is refused before the reader is called and is reported in the same way as a
    // file that cannot be read.
    if (popHeaderFile.empty() || services_.ReadPopHeader(popHeaderFile, &header) != 0) {
        FailureLine(kMsgUnexpected, kBatchChecksum);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReadPopHeaderFile");
        return TVL_READ_FAILED;
    }
    log_.AddLine(Joined({address, device, MakePopHeaderChecksumText(header), "checksum_ok", ""}));
    // The log is this operation's only output: a log that was not written
    // is its failure.
    if (!log_.Write()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to write log file.");
        return TVL_LOG_FAILED;
    }
    return TVL_OK;
}

// Reads the requested ids, lets DecideDeleteMedia reduce them to those that may go, removes these
// and sends the changed table once. When the sending reports a failure, the printer is read again
// and each media judged by whether it is gone. Media that were requested but not removed make the
// run fail, and a refusal by DecideDeleteMedia has its own status.
TVL_STATUS CTavolinAdmin::BusinessDelete(const std::string& request, int language)
{
    const OperationBound bound(*clock_, ConfiguredOperationTimeout());
    std::string address, device, work, deviceFolder;
    int portType = 3;
    if (const TVL_STATUS result = SetPrinter(kBatchDelete, &address, &device, &portType, &work, &deviceFolder);
        result != TVL_OK) {
        TVL_APP_LOG(APP_LOG_ERROR, result, "fail to pre-process.");
        return result;
    }
    // The map is ordered by id, so the candidates, the records and the media lines of the log
    // follow the id order and not that of the request file.
    std::map<std::string, std::string> requested;
    if (!ReadDeletePaperInfo(request, &requested)) {
        FailureLine(kMsgUnexpected, kBatchDelete);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReadDeletePaperInfo");
        return TVL_READ_FAILED;
    }
    CPrinterDiscoverData printer;
    if (!setPrinterDiscoverData(printer, deviceName_, portType, address_)) {
        FailureLine(kMsgUnexpected, kBatchDelete);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail to set printer discovery data.");
        return TVL_FAILURE;
    }
    if (!CheckPrinterSupported(services_, printer)) {
        FailureLine(kMsgUnexpected, kBatchDelete);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "printer is not supported.");
        return TVL_NOT_SUPPORTED;
    }
    std::unique_ptr<IBatchPrinterPresenter> presenter =
        services_.MakePrinterPresenter(printer, work, deviceFolder, false, false);
    // DecideDeleteMedia compares the request with the header's media order, so the header has to
    // be received before it is called.
    if (presenter->ReceivePopHeaderFile() != 0) {
        FailureLine(kMsgUnexpected, kBatchDelete);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReceivePopHeader");
        return TVL_RECEIVE_FAILED;
    }
    std::vector<std::string> candidates;
    for (const auto& [id, name] : requested) candidates.push_back(id);
    // Narrows `candidates` in place. TVL_FAILURE ends the run before anything is deleted; with the
    // other statuses the run goes on to the log, even if no candidate is left.
    const TVL_STATUS decision = DecideDeleteMedia(*presenter, &candidates, language);
    if (decision == TVL_FAILURE) {
        FailureLine(kMsgUnexpected, kBatchDelete);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail to decide delete media");
        return TVL_FAILURE;
    }

    std::vector<MediaResultRecord> records;
    // Each requested media starts as "delete_ng" and is changed only for ids whose deletion went
    // through below. Media that were spared, or are not on the printer, keep this word without
    // further code.
    for (const auto& [id, name] : requested) records.push_back({id, "", name, "delete_ng"});
    // Starts as a failure, so a run with no candidates, or with no successful DeleteMedia, ends as
    // failed although nothing was sent.
    uint32_t deletion = TVL_FAILURE;
    if (candidates.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "do not exist deletable media.");
    } else {
        std::vector<std::string> deleted;
        for (const std::string& id : candidates) {
            // One refused media does not stop the others: it is logged, left out of `deleted`, and
            // its record stays at "delete_ng".
            if (const uint32_t result = presenter->DeleteMedia(id); result != 0)
                TVL_APP_LOG(APP_LOG_ERROR, result, "fail to delete media in pop header.");
            else
                deleted.push_back(id);
        }
        if (deleted.empty()) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail to delete all media.");
        } else {
            deletion = presenter->UpdateEditMediaTable(10);
            // A table whose confirmation was lost may have reached the
            // printer all the same: its header, read once more, says which
            // media are gone.
            bool known = true;
            if (deletion != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, deletion, "fail to send pop header.");
                known = SettleWithPrinter(*presenter);
            }
            const std::vector<std::string> order = presenter->GetPopHeader().GetMediaOrder();
            bool allGone = true;
            for (const std::string& id : deleted) {
                // A confirmed table means that the media is gone. Without confirmation it counts
                // as gone only if the printer could be read again and no longer lists the id; if
                // it could not be read, the record gets the unknown word.
                const bool gone = deletion == 0 || (known && std::find(order.begin(), order.end(), id) == order.end());
                allGone = allGone && gone;
                for (MediaResultRecord& record : records)
                    if (record.mediaId == id) {
                        record.resultWord = gone ? "delete_ok" : known ? "delete_ng" : UnknownWord(kBatchDelete);
                        break;
                    }
            }
            // If the printer no longer lists the media that were to go, the lost confirmation is
            // disregarded and the sending counts as successful.
            if (allGone) deletion = 0;
        }
    }
    log_.Clear();
    bool anyLeft = false;
    for (const MediaResultRecord& record : records) anyLeft = anyLeft || record.resultWord == "delete_ng";
    // Combines the sending with the request. If A was deleted and B was spared, `deletion` is 0
    // but B's record still says "delete_ng", so the result is a failure. A non-zero `deletion` is
    // kept, because its code selects the message below.
    const uint32_t result = anyLeft && deletion == 0 ? static_cast<uint32_t>(TVL_FAILURE) : deletion;
    std::string detail;
    if (result == 0) detail = Detail(kMsgSuccess);
    else if (result == 10 || result == 21) detail = Detail(kMsgStopPrinter, "fail to load stop printer message.");
    else if (result == 16) detail = Detail(kMsgMismatchMedia, "fail to load mismatch media message.");
    else detail = Detail(kMsgFailure);
    const std::string word = result == 0 ? "delete_ok" : "delete_ng";
    if (WriteResultLog(address, device, word, records, detail, MakePopHeaderChecksumText(presenter->GetPopHeader())) !=
        TVL_OK)
        return TVL_FAILURE;
    // Returned in place of the general failure, because BatchExitCode turns statuses in this range
    // into exit codes of their own, which tell the operator why media were spared.
    if (decision >= TVL_DELETE_ALL && decision <= TVL_DELETE_CALIBRATED) return decision;
    // A deletion that did not happen is the run's failure, as the summary
    // line says.
    return result == 0 ? TVL_OK : TVL_FAILURE;
}

// Decides which requested media may be deleted, without deleting. It refuses the whole request if
// the printer would be left with no media or with no shown one; otherwise it drops ids that are
// not on the printer, are protected, or are named as calibrated. The header must have been
// received. On TVL_FAILURE the list is not yet narrowed and must not be used.
TVL_STATUS CTavolinAdmin::DecideDeleteMedia(IBatchPrinterPresenter& presenter, std::vector<std::string>* candidates,
                                            int language)
{
    if (candidates == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "invalid param.");
        return TVL_FAILURE;
    }
    const std::vector<std::string> printerMedia = presenter.GetPopHeader().GetMediaOrder();
    auto contains = [](const std::vector<std::string>& list, const std::string& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    // What the printer would still hold afterwards. With A and B on the printer and A, B and C
    // requested, nothing remains, so the request is refused and the candidates are cleared. A
    // printer that lists no media ends in the same way.
    std::vector<std::string> remaining;
    for (const std::string& id : printerMedia)
        if (!contains(*candidates, id)) remaining.push_back(id);
    if (remaining.empty()) {
        TVL_APP_LOG(APP_LOG_DEBUG, 0, "delete all media.");
        candidates->clear();
        return TVL_DELETE_ALL;
    }
    bool anyShown = false;
    for (const std::string& id : remaining) {
        bool shown = false;
        if (const uint32_t result = presenter.GetShowFlag(id, &shown); result != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, result, "fail to get media show flag.");
            return TVL_FAILURE;
        }
        // One shown media among the remaining ones is enough, so the other flags are not asked
        // for.
        if (shown) {
            anyShown = true;
            break;
        }
    }
    if (!anyShown) {
        TVL_APP_LOG(APP_LOG_DEBUG, 0, "don't exist show media.");
        candidates->clear();
        return TVL_DELETE_NONE_SHOWN;
    }
    // The map is received before the media files below, because the presenter reads the printer's
    // media with it. The checks above need only the header, so a refused request ends without this
    // transfer.
    if (const uint32_t result = presenter.ReceiveMitMapFile(); result != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, result, "fail to get mitmap from printer.");
        return TVL_FAILURE;
    }
    // Stays TVL_OK when ids are dropped only because the printer does not have them. The list can
    // therefore be empty with TVL_OK, and the caller has to test for that.
    TVL_STATUS decision = TVL_OK;
    std::vector<std::string> deletable;
    for (const std::string& id : *candidates) {
        // An id the printer does not list is passed over without changing the decision; its record
        // in BusinessDelete stays at "delete_ng".
        if (!contains(printerMedia, id)) continue;
        // The media's file is received before the check that follows. If it cannot be received,
        // the whole decision fails, unlike a failed check, which spares just that one media.
        if (const uint32_t result = presenter.ReceiveMiniPopFile(id, language); result != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, result, "fail to get mini pop from printer.");
            return TVL_FAILURE;
        }
        // Starts as protected, so a check that reports success without setting the flag spares the
        // media.
        bool protectedMedia = true;
        if (const uint32_t result = presenter.CheckCantDeleteMedia(id, &protectedMedia); result != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, result, "fail to check deletable media.");
            continue;
        }
        if (protectedMedia) {
            // Noted while the loop goes on, so the other candidates can still be deleted. A
            // calibrated media found further down replaces this status, since one status is
            // returned for the whole request.
            decision = TVL_DELETE_PROTECTED;
            continue;
        }
        deletable.push_back(id);
    }
    // The presenter may name only the first calibrated media of the list it
    // is given; ask again without the ones named until none is left, so
    // that every calibrated media is spared.
    for (size_t round = 0; round <= deletable.size() && !deletable.empty(); ++round) {
        bool found = false;
        std::vector<std::string> calibrated;
        if (const uint32_t result = presenter.GetExecutedCalibrationMediaList(deletable, &found, &calibrated);
            result != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, result, "fail to get executed calibration media list.");
            return TVL_FAILURE;
        }
        bool removed = false;
        if (found) {
            for (const std::string& id : calibrated) {
                const auto at = std::find(deletable.begin(), deletable.end(), id);
                if (at == deletable.end()) continue;
                deletable.erase(at);
                decision = TVL_DELETE_CALIBRATED;
                removed = true;
            }
        }
        if (!removed) break;
    }
    *candidates = deletable;
    return decision;
}
