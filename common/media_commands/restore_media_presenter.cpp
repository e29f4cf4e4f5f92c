/*
 * Turns a backup file into a media source registered in the document. OnReference and Restore both
 * go through Prepare, one with a file picker and one with a given path, and turn its result into
 * an outcome and an error message. Prepare creates a new folder, copies the backup, imports it in
 * a worker and compares the models; only then does it change the document's add key and
 * restorePath_. SaveRestorePath hands that path to the document, so it belongs after a successful
 * preparation. The printer search and the clock are replaceable functions in Seams.
 */
#include "common/media_commands/restore_media_presenter.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "platform/folders.h"

namespace fs = std::filesystem;
using namespace mediacmd;

namespace {

constexpr int32_t kBackupPackageKind = 4;

RestoreMediaPresenter::Seams MakeDefaultSeams()
{
    RestoreMediaPresenter::Seams seams;
    // Takes the first printer when several match. With no match it returns false and leaves *found
    // alone.
    seams.findPrinter = [](CTVLDoc& document, const CPrinterDiscoverData& printer, CPrinterDiscoverData* found) {
        std::vector<CPrinterDiscoverData> list;
        document.GetDiscoverPresenter().SelectPrinterBySerialAndAddress(
            printer.GetItem(kDiscoverItemSerialNumber), printer.GetItem(kDiscoverItemPort), &list);
        if (list.empty()) return false;
        *found = list.front();
        return true;
    };
    seams.now = [] {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    return seams;
}

// Logs the message id and returns it, so that Prepare can fail in a single return statement. The
// text goes through "%s", so a percent sign in it is not read as a format.
uint32_t Fail(uint32_t message, const char* text)
{
    TVL_APP_LOG(APP_LOG_ERROR, message, "%s", text);
    return message;
}

}  // namespace

RestoreMediaPresenter::Seams& RestoreMediaPresenter::DefaultSeams()
{
    // Built on first use, which keeps it independent of the order in which static objects are
    // initialised. Each presenter copies it when constructed, so a change here reaches only
    // presenters made afterwards.
    static Seams seams = MakeDefaultSeams();
    return seams;
}

RestoreMediaPresenter::RestoreMediaPresenter(CTVLDoc& document, int32_t languageId, RunProgressFn runProgress)
    : document_(document), languageId_(languageId), runProgress_(std::move(runProgress)), seams_(DefaultSeams())
{
}

// A stopped run gives kUnchanged without a message; any other nonzero result is a message id and
// is shown to the user.
RestoreMediaPresenter::Outcome RestoreMediaPresenter::OnReference(
    WindowHandle owner, const std::function<void(const std::string&)>& pathField)
{
    const uint32_t result = Prepare(nullptr, owner, pathField);
    if (result == kNotRun) return Outcome::kUnchanged;
    if (result == 0) return Outcome::kPrepared;
    ShowErrorMessage(owner, result);
    return Outcome::kFailed;
}

// The owner and the path callback serve only the file picker, which a given path skips. A stopped
// run and a failure both return 0, but only the failure shows a message.
int RestoreMediaPresenter::Restore(const std::string& backupPath)
{
    const uint32_t result = Prepare(&backupPath, nullptr, {});
    if (result == 0) return 1;
    if (result != kNotRun) ShowErrorMessage(nullptr, result);
    return 0;
}

// restorePath_ is set only at the end of a successful Prepare. It is empty before the first one
// and keeps the last good path when a later preparation fails.
int RestoreMediaPresenter::SaveRestorePath()
{
    document_.restoreFilePath = restorePath_;
    return 1;
}

uint32_t RestoreMediaPresenter::Prepare(const std::string* givenPath, WindowHandle owner,
                                        const std::function<void(const std::string&)>& pathField)
{
    std::string tempFolder;
    // An existing temporary folder is reused; it is created only when its path is unknown, empty
    // or not a directory.
    if (!document_.GetTvlTempDir(&tempFolder) || tempFolder.empty() || !fs::is_directory(tempFolder)) {
        if (!document_.CreateTvlTempDir() || !document_.GetTvlTempDir(&tempFolder))
            return Fail(kMsgUnexpected, "fail CreateTvlTempDir");
    }
    const std::string masterKey = document_.GetMasterPresenterKey();
    if (masterKey.empty()) return Fail(kMsgUnexpected, "fail GetPresenterKey");
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPrinterMediaPresenter(masterKey, &printer))
        return Fail(kMsgUnexpected, "fail GetMasterPrinterPresenter");

    CPrinterDiscoverData matched;
    if (!seams_.findPrinter || !seams_.findPrinter(document_, printer->GetConnector().GetDiscoverData(), &matched))
        return Fail(kMsgUnexpected, "fail SelectDiscoverPrinter");

    // The device name comes from the printer: one plain folder name. The
    // folder must be a new one: the editor and the printer choice name their
    // folders the same way, and a backup read into a folder they left within
    // the same second would not be the backup alone.
    const std::string folderName = SafeFileNameComponent(matched.GetItem(kDiscoverItemDeviceName));
    const uint32_t now = static_cast<uint32_t>(seams_.now());
    std::string modelKey;
    fs::path modelFolder;
    std::error_code error;
    // create_directory returns false without an error when the folder already exists, so the loop
    // then tries the next number. If name_1000 and name_1001 exist, name_1002 is used. A real
    // error ends the loop at once, and so do 1000 taken names.
    for (uint32_t next = 0;; ++next) {
        if (next == 1000) return Fail(kMsgUnexpected, "fail CreateModelDir");
        modelKey = folderName + "_" + std::to_string(now + next);
        modelFolder = fs::path(tempFolder) / modelKey;
        if (fs::create_directory(modelFolder, error)) break;
        if (error) return Fail(kMsgUnexpected, "fail CreateModelDir");
    }

    // Held by a shared_ptr so that the worker below owns a reference of its own while it imports.
    auto backup = std::make_shared<CServerMediaPresenter>(matched, tempFolder, modelFolder.string(),
                                                          printer->IsRollInputBinSupported(),
                                                          printer->IsAsfInputBinSupported());

    std::string source;
    if (givenPath == nullptr) {
        const uint32_t filter[] = {kBackupFilterId, 0};
        if (ShowFileDialog(FileKind::Backup, true, nullptr, filter, pathField, owner, source) != IDOK) return kNotRun;
    } else {
        // The given path is checked here, before the existing copy in the media folder is touched.
        if (!fs::is_regular_file(*givenPath, error)) return Fail(kMsgFileInvalid, "fail NotFoundBackupMif");
        source = *givenPath;
    }

    const std::string device = printer->GetConnector().GetDiscoverData().GetItem(kDiscoverItemDeviceName);
    const fs::path target = fs::path(printer->GetMediaFolder()) / (SafeFileNameComponent(device) + kBackupSuffix);
    // The source may be the very copy that already lies in the media folder. The equivalent test
    // keeps it from being removed as an old target, which would destroy the backup itself.
    if (fs::exists(target, error) && !fs::equivalent(source, target, error) && !fs::remove(target, error))
        return Fail(kMsgUnexpected, "fail DeleteModeMifFile");
    // Skips copying a file onto itself. When the target does not exist, equivalent returns false
    // and the copy is made.
    if (!fs::equivalent(source, target, error)) {
        fs::create_directories(target.parent_path(), error);
        if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error))
            return Fail(kMsgUnexpected, "fail CopyFile");
    }
    // A read-only backup gives a copy the later steps may replace.
    if (::chmod(target.c_str(), 0644) != 0) return Fail(kMsgUnexpected, "fail SetFileAttributes");

    std::string title, message;
    LoadProgressTexts(kReadingPackageId, &title, &message);
    const std::string packagePath = target.string();
    // The worker captures copies of the path and the language, so it does not touch this object.
    const int32_t language = languageId_;
    const ProgressOutcome run = runProgress_(
        title, message,
        [backup, packagePath, language](ProgressReporter&) {
            // Every import error becomes kMsgFileInvalid, so the user gets one message whatever
            // the cause.
            if (backup->ImportMediaFile(packagePath, kBackupPackageKind, language, "", "", "") != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, kMsgFileInvalid, "fail ReadMediaFile");
                return static_cast<int>(kMsgFileInvalid);
            }
            return 0;
        },
        false, {});
    // Tested before the worker's result: when the dialog did not end normally, the run counts as
    // stopped and no message follows.
    if (run.dialogResult != kProgressOk) return kNotRun;
    if (run.workerResult != 0) return kMsgFileInvalid;

    // A backup of another model would put foreign media on the printer:
    // checked whatever state the document is in.
    std::string printerId;
    if (printer->GetPrinterId(&printerId) != 0) return Fail(kMsgFileInvalid, "fail ReceivePopHeader");
    // Needs the imported backup, so it can only run after the worker has finished.
    if (backup->CompareUsbProductId(printerId) != 0) return Fail(kMsgOtherModel, "fail CompareUsbProductId");

    // Registration comes last, so a failure above leaves the document's add key and restorePath_
    // as they were. The key is also the name of the new folder, which ties the presenter to the
    // folder it was read into.
    document_.SetAddPresenterKey(modelKey);
    document_.AddServerMediaPresenter(modelKey, *backup);
    restorePath_ = packagePath;
    return 0;
}
