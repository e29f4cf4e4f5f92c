// The batch add: the media of a package (or, for another model, the custom
// media a conversion package makes of it) sent to the printer one by one.

#include <filesystem>
#include <system_error>

#include "common/batch/batch_run.h"
#include "common/batch/tavolin_admin.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_access/operation_bound.h"
#include "common/printer_access/printer_media_queries.h"

namespace fs = std::filesystem;

namespace {

// Index given to PullMitParam on the package to read which base media a custom media was made
// from; that id then leads to the matching entry of the conversion package.
constexpr int kMitBaseMediaId = 2;
// Index given to PullMitParam on the conversion package; only the text "1" found there selects a
// custom media for conversion.
constexpr int kMitCreateCustomFlag = 6;
constexpr const char* kCustomCategory = "14";
// Joined with a base media id to form the key used in the conversion package: base id 7 is looked
// up as custom-media-type-oxlen-7.
constexpr const char* kConversionMediaPrefix = "custom-media-type-oxlen-";

// Picks the localized text that closes the summary line of the log. A status without a case of its
// own keeps the general failure message, and notAdded matters only for status 19, the one text
// with a count in it.
std::string AddDetail(TVL_STATUS status, size_t notAdded)
{
    uint32_t message = kMsgFailure;
    switch (status) {
    case 0: message = kMsgSuccess; break;
    case 10: case 21: message = kMsgStopPrinter; break;
    case 16: message = kMsgMismatchMedia; break;
    case 17: message = kMsgFirmwareVersionUp; break;
    case 18: case 56: message = kMsgMediaFileVersionUp; break;
    case 19: message = kMsgCannotAddMedia; break;
    case 58: message = kMsgProgramVersionUp; break;
    default: break;
    }
    // A requested cancel replaces the message chosen from the code, but only for a failing status:
    // when all media were added before the cancel took hold, the text still reports success.
    if (status != 0 && BatchCancelRequested()) message = kMsgCancelled;
    std::string text = LoadUiString(message);
    // A text that cannot be loaded leaves the detail column empty; the summary line itself is
    // still written.
    if (text.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, message, "fail LoadDetailMsg");
        return text;
    }
    if (message == kMsgCannotAddMedia) {
        // The number goes in by plain text replacement and not through a printf call, so a
        // translation without a %d is simply left as it is.
        if (const size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(notAdded));
    }
    return text;
}

// Copies a file given on the command line to `copy`, replacing what is there.
TVL_STATUS CopyIntoDeviceFolder(const std::string& source, const std::string& copy, const char* deleteLog,
                                const char* copyLog, const std::function<void(uint32_t)>& failureLine)
{
    std::error_code error;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // present and is removed. Were a link left in place, the copy below would write into its
    // target. fs::remove returns false when it deleted nothing, hence the test of both the result
    // and the error code.
    if (fs::symlink_status(copy, error).type() != fs::file_type::not_found && (!fs::remove(copy, error) || error)) {
        TVL_APP_LOG(APP_LOG_ERROR, error.value(), "%s", deleteLog);
        failureLine(kMsgUnexpected);
        return TVL_FAILURE;
    }
    // A source that is missing or unreadable ends up here and is reported as wrong file
    // information, while an old copy that cannot be removed counts as an unexpected error.
    if (!fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error) || error) {
        failureLine(kMsgWrongFileInfo);
        TVL_APP_LOG(APP_LOG_ERROR, error.value(), "%s", copyLog);
        return TVL_FAILURE;
    }
    return TVL_OK;
}

}  // namespace

// Works in a fixed order: ready the printer, copy the packages into the device folder, receive the
// printer's own files, unpack the packages into sendList, then send. A failure before the sending
// returns at once, with nothing sent. From the first send on, failures are gathered in status
// instead, because the log must still tell which media were added. conversion may be empty; a
// package for another model is then refused.
TVL_STATUS CTavolinAdmin::BusinessAdd(const std::string& package, int language, const std::string& conversion)
{
    // No printer holds the operation longer than its bound, however it
    // answers; the bound is stated in the README.
    const OperationBound bound(*clock_, ConfiguredOperationTimeout());
    services_.CountUp("BusinessAdd");
    services_.SetAnalyticsFunction(0);
    auto failureLine = [this](uint32_t message) { FailureLine(message, kBatchAdd); };

    std::string address, device, work, deviceFolder;
    int portType = 3;
    if (const TVL_STATUS result = SetPrinter(kBatchAdd, &address, &device, &portType, &work, &deviceFolder);
        result != TVL_OK) {
        TVL_APP_LOG(APP_LOG_ERROR, result, "fail to pre-process.");
        return result;
    }
    // The import works on a copy, which is deleted afterwards, so the operator's own package stays
    // where it is. The two suffixes, _export and _model, keep the package and the conversion file
    // apart in the same folder.
    const std::string packageCopy = (fs::path(deviceFolder) / (deviceName_ + "_export.am1x")).string();
    if (const TVL_STATUS result =
            CopyIntoDeviceFolder(package, packageCopy, "fail DeleteModeMifFile", "fail CopyMifFile", failureLine);
        result != TVL_OK)
        return result;
    std::string conversionCopy;
    // Without a conversion file conversionCopy stays empty, and read() takes that as the sign that
    // nothing can be converted.
    if (!conversion.empty()) {
        conversionCopy = (fs::path(deviceFolder) / (deviceName_ + "_model.am1x")).string();
        if (const TVL_STATUS result = CopyIntoDeviceFolder(conversion, conversionCopy, "fail DeleteConvertMifFile",
                                                           "fail CopyConvertMifFile", failureLine);
            result != TVL_OK)
            return result;
    }
    CPrinterDiscoverData printer;
    if (!setPrinterDiscoverData(printer, deviceName_, portType, address_)) {
        failureLine(kMsgUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail setPrinterDiscoverData");
        return TVL_FAILURE;
    }
    if (!CheckPrinterSupported(services_, printer)) {
        failureLine(kMsgUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SupportedPrinter");
        return TVL_NOT_SUPPORTED;
    }
    // Read from the printer once and then handed to each presenter and to the conversion, so that
    // all of them work with the same paper sources.
    bool roll = false, asf = false;
    if (const TVL_STATUS result = ReadPrinterData(printer, kBatchAdd, &roll, &asf); result != TVL_OK) return result;

    std::unique_ptr<IBatchPrinterPresenter> printerPresenter =
        services_.MakePrinterPresenter(printer, work, deviceFolder, roll, asf);
    services_.SetSelectedPrinter(printer.GetItem(kDiscoverItemDeviceName));
    if (printerPresenter->ReceivePopHeaderFile() != 0) {
        failureLine(kMsgUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReceivePopHeader");
        return TVL_RECEIVE_FAILED;
    }
    // Has to come before PullMitMapFilePath below, which hands the path of this map on to the
    // package presenters.
    if (printerPresenter->ReceiveMitMapFile() != 0) {
        failureLine(kMsgUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReceiveMitMap");
        return TVL_RECEIVE_FAILED;
    }
    // Compared with the product id of the package in read(): a match sends the media as they are,
    // a difference calls for the conversion.
    std::string printerId;
    if (printerPresenter->GetPrinterId(&printerId) != 0) {
        failureLine(kMsgUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReceivePopHeader");
        return TVL_READ_FAILED;
    }
    // Sub-folders are named by a second: the add folder by one whose name
    // the device folder did not take.
    std::string addFolder;
    if (!CreateFurtherPrinterTempDir(&work, &addFolder)) {
        failureLine(kMsgUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreateAddTempDir");
        return TVL_FOLDER_FAILED;
    }
    std::unique_ptr<IBatchPackagePresenter> packagePresenter =
        services_.MakePackagePresenter(printer, work, addFolder, roll, asf);
    std::string mitMap;
    if (printerPresenter->PullMitMapFilePath(&mitMap) != 0 || packagePresenter->PutMitMapPath(mitMap) != 0) {
        failureLine(kMsgUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail PutMitMapPath");
        return TVL_FAILURE;
    }

    std::vector<CMiniPOP> sendList;
    // Declared outside read() so that it outlives the lambda: converted media are pulled from this
    // presenter and sent only after read() has returned.
    std::unique_ptr<IBatchPackagePresenter> conversionPresenter;
    // Fills sendList in one of two ways. A package for this printer contributes all its media
    // unchanged; a package for another model contributes only the custom media the conversion
    // package marks, once converted. Any result but TVL_OK makes the caller return, so a list
    // filled halfway is never sent.
    auto read = [&]() -> TVL_STATUS {
        if (packagePresenter->ImportMediaFile(packageCopy, kImportMediaPackage, language, nullptr) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReadMediaFile");
            return TVL_READ_FAILED;
        }
        std::error_code error;
        // The copy has served its purpose once imported. Here a copy that is already gone counts
        // as a failure too, since fs::remove then returns false.
        if (!fs::remove(packageCopy, error) || error) {
            TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail to delete the file. mifFile:[%s]", packageCopy.c_str());
            failureLine(kMsgUnexpected);
            return TVL_FAILURE;
        }
        // The unscrambled package the unpacking leaves behind.
        const std::string spread = (fs::path(packagePresenter->GetModelName()) / "mif.am1x").string();
        if (fs::symlink_status(spread, error).type() != fs::file_type::not_found &&
            (!fs::remove(spread, error) || error)) {
            TVL_APP_LOG(APP_LOG_ERROR, error.value(), "fail to delete the file. SpreadedMifFile:[%s]",
                        spread.c_str());
            failureLine(kMsgUnexpected);
            return TVL_FAILURE;
        }
        if (packagePresenter->CompareUsbProductId(printerId) == 0) {
            std::vector<std::string> ids;
            if (packagePresenter->GetMediaIDList(&ids) != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetMediaIDList");
                return TVL_READ_FAILED;
            }
            for (const std::string& id : ids) {
                CMiniPOP miniPop;
                if (packagePresenter->PullMiniPop(id, &miniPop) != 0) {
                    TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetminiPOP");
                    return TVL_FAILURE;
                }
                sendList.push_back(miniPop);
            }
            return TVL_OK;
        }
        // A missing conversion file matters only at this point; with a matching package the add
        // has already returned above, and a conversion file that was given is not even opened.
        if (conversionCopy.empty()) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail NotFindConvertFile");
            return TVL_READ_FAILED;
        }
        std::string group;
        if (printerPresenter->GetCalibrationGroup(&group) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetCaliibrationGroup");
            return TVL_READ_FAILED;
        }
        // The package must belong to the printer's calibration group, or its media are not
        // converted at all, whatever the conversion file holds.
        if (packagePresenter->ComparePrinterKey(group) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckCaliibrationGroup");
            return TVL_READ_FAILED;
        }
        std::string conversionFolder;
        if (!CreateFurtherPrinterTempDir(&work, &conversionFolder)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreateConvertTempDir");
            return TVL_FOLDER_FAILED;
        }
        conversionPresenter = services_.MakePackagePresenter(printer, work, conversionFolder, roll, asf);
        if (conversionPresenter->PutMitMapPath(mitMap) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail PutMitMapPath");
            return TVL_FAILURE;
        }
        int kind = 0;
        // The order of the three tests counts: the import has to run first, since it provides the
        // product id and sets kind. The conversion package, unlike the media package, must match
        // this printer, and an ordinary media package given in its place is refused by its kind.
        if (conversionPresenter->ImportMediaFile(conversionCopy, kImportConversionPackage, language, &kind) != 0 ||
            conversionPresenter->CompareUsbProductId(printerId) != 0 || kind != kImportConversionPackage) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReadConvertMediaFile");
            return TVL_READ_FAILED;
        }
        std::vector<std::string> customIds;
        if (packagePresenter->GetMediaIDByCategory(kCustomCategory, &customIds) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetAddMediaId");
            return TVL_CONVERT_FAILED;
        }
        // The choice is complete before the first conversion starts, so a parameter missing for
        // any custom media ends the add with nothing converted.
        std::vector<std::string> selected;
        for (const std::string& id : customIds) {
            std::string base, flag;
            if (packagePresenter->PullMitParam(id, kMitBaseMediaId, &base) != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail PullMitParam[BASE_MEDIA_ID]");
                return TVL_CONVERT_FAILED;
            }
            if (conversionPresenter->PullMitParam(kConversionMediaPrefix + base, kMitCreateCustomFlag, &flag) != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail PullMitParam[CREATE_CUSTOM_FLAG]");
                return TVL_CONVERT_FAILED;
            }
            // Any other flag drops the media without a message. When none is selected, sendList
            // stays empty and read() still succeeds.
            if (flag == "1") selected.push_back(id);
        }
        for (const std::string& id : selected) {
            // Starts as "no media service", so a query that succeeds without setting it is still
            // treated as a refusal.
            int serviceKind = kCapabilityNoMedia;
            if (printerPresenter->GetCapability(&serviceKind) != 0 || serviceKind == kCapabilityNoMedia) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckSupportPrinter or NotSupportedPrinter");
                return TVL_FAILURE;
            }
            if (!services_.ConvertMediaData(*printerPresenter, *packagePresenter, *conversionPresenter, id, language,
                                            roll, asf, serviceKind)) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ConvertMediaData");
                return TVL_CONVERT_FAILED;
            }
            CMiniPOP miniPop;
            // The converted media is fetched from the conversion presenter, but under the id it
            // has in the original package; ConvertMediaData has to leave it there under that id.
            if (conversionPresenter->PullMiniPop(id, &miniPop) != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetminiPOP");
                return TVL_FAILURE;
            }
            sendList.push_back(miniPop);
        }
        return TVL_OK;
    };
    if (const TVL_STATUS result = read(); result != TVL_OK) {
        failureLine(kMsgWrongFileInfo);
        TVL_APP_LOG(APP_LOG_ERROR, result, "fail  Read Add Media File");
        return result;
    }

    log_.Clear();
    TVL_STATUS status = TVL_OK;
    // The size of the list stands for "no failure", which makes the count of media not added, size
    // minus failedAt, come out as 0.
    size_t failedAt = sendList.size();
    // Set only when a send itself failed. A media that failed in preparation never reached the
    // printer, so there is nothing to ask the printer about.
    bool sendFailed = false;
    // Held back until the end, because the summary line has to stand first in the log and its
    // result is known only after the last send.
    std::vector<std::string> mediaLines;
    std::string failedLine;
    BatchProgressStep("sending media");
    for (size_t i = 0; i < sendList.size(); ++i) {
        BatchProgressCount(i, sendList.size());
        const CMiniPOP& miniPop = sendList[i];
        const std::string& path = miniPop.GetArchivePath();
        const std::string& id = miniPop.GetMediaKey();
        const bool special = packagePresenter->IsSpecialCalibrationMedia(id);
        if (special) {
            // Special calibration media are prepared before the send. A failure here ends the loop
            // without a line for that media; with 4 media and a failure at index 1, 3 count as not
            // added.
            if (const uint32_t result = packagePresenter->ReadMediaFileDefault(path, id); result != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, result, "fail UpdateMitStructVersion");
                status = static_cast<TVL_STATUS>(result);
                failedAt = i;
                break;
            }
        }
        const uint32_t sent = printerPresenter->SendMedia(path, special, language);
        // What a send leaves behind goes at once; a clean-up that fails is
        // logged, but the media's own result stands.
        if (!DeleteUsedMediaFiles(path, packagePresenter->GetModelName(), printerPresenter->GetModelName()))
            TVL_APP_LOG(APP_LOG_ERROR, 0,
                        "fail to delete used media files. miniPOP:[%s], media_modelPath:[%s], printer_modelPath:[%s]",
                        path.c_str(), packagePresenter->GetModelName().c_str(),
                        printerPresenter->GetModelName().c_str());
        // Built before the result is looked at, as both outcomes need it; the trailing comma
        // leaves room for the result word.
        const std::string line = id + "," + miniPop.GetMitData().GetMediaNames().GetName(language) + "," +
                                 miniPop.GetHmiData().GetMediaName(language) + ",";
        if (sent == 0) {
            mediaLines.push_back(line + "add_ok");
            continue;
        }
        failedLine = line;
        TVL_APP_LOG(APP_LOG_ERROR, sent, "fail AddPrinterMediaFile");
        status = static_cast<TVL_STATUS>(sent);
        failedAt = i;
        sendFailed = true;
        // The first failed send ends the add: the media after it are neither tried nor listed, and
        // show only in the count of the summary line.
        break;
    }
    if (sendFailed) {
        // The printer may have taken the media whose send failed, or its
        // confirmation was lost: the printer's header, read once more, says
        // what it holds, and is what the log's checksum is made of.
        const std::string& id = sendList[failedAt].GetMediaKey();
        // This word stays when the printer cannot be read again, as the fate of the media is then
        // open; status keeps the code of the failed send.
        std::string word = UnknownWord(kBatchAdd);
        if (SettleWithPrinter(*printerPresenter))
            word = HoldsAsSent(printerPresenter->GetPopHeader(), id, printerPresenter->SentChecksum(id)) ? "add_ok"
                                                                                                      : "add_ng";
        mediaLines.push_back(failedLine + word);
        if (word == "add_ok") {
            // Taken after all: the media not added are those after it, and
            // when it was the last one, every media was added.
            ++failedAt;
            // With 5 media and the send at index 2 failing but taken, failedAt becomes 3, 2 media
            // count as not added and the add still fails. At index 4 it becomes 5, the size of the
            // list, and the add counts as done.
            if (failedAt == sendList.size()) status = TVL_OK;
        }
    }
    // Follows the status of the whole add, so lines with add_ok can stand below a summary with
    // add_ng.
    const std::string word = status == TVL_OK ? "add_ok" : "add_ng";
    log_.AddLine(address + "," + device + "," + MakePopHeaderChecksumText(printerPresenter->GetPopHeader()) + "," +
                 word + "," + AddDetail(status, sendList.size() - failedAt));
    for (const std::string& line : mediaLines) log_.AddLine(line);
    // A log that cannot be written outranks the result of the add, even a success; media already
    // sent stay on the printer.
    if (!log_.Write()) return TVL_LOG_FAILED;
    return status;
}
