/*
 * Prints a series of test prints, one for each selected ink level, and blocks the calling thread
 * until the series ends. TestPrintRun::Run checks the printer once, then for each level waits
 * until the printer can take media data again and prints through a presenter and a folder made for
 * that level alone. The first step that fails ends the series, and its result becomes the message
 * code of the whole run. Cancelling goes through the atomic flag in TestPrintInfo, which the wait
 * loop reads and to which host and presenters get a pointer.
 */
#include "common/testprint/test_print_worker.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/foundation/app_log.h"
#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLogSource = "CTestPrintDlg";
constexpr std::chrono::milliseconds kReadyPollInterval{5000};
constexpr uint32_t kReadyPollBase = 120;

constexpr int kMitInkPower = 17;
constexpr int kMitDryWaitTime = 25;
constexpr int kMitInkUsePhoto = 7;
constexpr int kMitInkUseCad = 8;
constexpr int kMitInkUseFluorescence = 9;

constexpr int kPaperStateThisMedia = 11;
constexpr uint32_t kBuilderMediaMismatch = 16;
constexpr uint32_t kBuilderSendTimeout = 38;
constexpr uint32_t kInvalidPatchSet = 43;

// The box ids form a closed range that indexes the level table; apart from the base box they also
// serve as the string ids of the level captions.
constexpr int kBaseLevelBox = 1481;
constexpr int kLastLevelBox = 1486;

// UI strings of the captions.
constexpr uint32_t kStrOnlyPurposeDuty = 1927;
constexpr uint32_t kStrPhotoDuty = 1611;
constexpr uint32_t kStrPhotoDutyWithFluorescence = 1897;
constexpr uint32_t kStrCadDuty = 1878;
constexpr uint32_t kStrFluorescenceDuty = 1895;
constexpr uint32_t kStrHeadHeight = 1400;
constexpr uint32_t kStrInkAdsorption = 1401;

// A macro so that __LINE__ gives the line of the failing step; inside a function it would be the
// same for each message.
#define TESTPRINT_LOG(...) WriteAppLog(APP_LOG_ERROR, kLogSource, __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

struct InkLevel {
    const char* name;
    int level;
};

// Box id -> media-group file name and the level written into the media.
bool InkLevelOfBox(int box, InkLevel& level)
{
    // The order is tied to the box ids: box 1483 is entry 2, "duty4" with level 4. A new or moved
    // row changes what the boxes after it print.
    static const InkLevel kLevels[] = {{"med_gr_id", 0}, {"duty5", 5}, {"duty4", 4},
                                       {"duty3", 3},     {"duty2", 2}, {"duty1", 1}};
    if (box < kBaseLevelBox || box > kLastLevelBox) return false;
    level = kLevels[box - kBaseLevelBox];
    return true;
}

bool ParseUnsigned(const std::string& text, uint32_t& value)
{
    const char* end = text.data() + text.size();
    // The whole text must be digits; a minus sign, trailing characters or a value beyond 32 bits
    // make it fail.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

int InkUseParameter(int purpose)
{
    if (purpose == 2) return kMitInkUseCad;
    if (purpose == 3) return kMitInkUseFluorescence;
    // Purposes other than 2 and 3 share the photo parameter.
    return kMitInkUsePhoto;
}

std::string Labelled(const std::string& caption, const std::string& value)
{
    return caption + " : " + value;
}

// State of one run. It keeps references only, so the TestPrintInfo must outlive it, and the
// constructor dereferences the host, which TestPrintWorker has checked for null before.
class TestPrintRun {
public:
    explicit TestPrintRun(TestPrintInfo& info) : info_(info), host_(*info.host) {}

    int Run();

private:
    int WaitUntilReady(uint32_t pollLimit);
    int PrintLevel(size_t index, const std::string& tempFolder, const std::string& deviceName,
                   const std::string& startTime);
    // 0 with the caption lines, or the run's result.
    int ComposeCaptions(int box, std::vector<std::string>& captions);
    std::string UiString(uint32_t id, const char* failText);

    TestPrintInfo& info_;
    ITestPrintWorkerHost& host_;
};

int TestPrintRun::Run()
{
    std::string dryWait;
    uint32_t dryWaitSeconds = 0;
    // The drying time lengthens the wait between levels, so without a valid number no print is
    // started.
    if (host_.PullMitParam(info_.mediaId, kMitDryWaitTime, &dryWait) != 0 || !ParseUnsigned(dryWait, dryWaitSeconds)) {
        TESTPRINT_LOG("fail PullMitParam[CMitData::DRY_WAIT_TIME]");
        return kTestPrintMsgUnexpected;
    }
    const uint32_t pollLimit = TestPrintPollLimit(dryWaitSeconds);

    bool available = false;
    // A printer that is not available at the start ends the run at once; the patient polling
    // applies only inside the loop below.
    if (host_.CheckAvailableSendMedia(&available) != 0 || !available) {
        TESTPRINT_LOG("fail PriterStatusError");
        return kTestPrintMsgCannotCommunicate;
    }

    const std::string deviceName = info_.printer.GetItem(kDiscoverItemDeviceName);
    std::string tempFolder;
    if (!host_.GetTvlTempDir(&tempFolder) || tempFolder.empty()) {
        TESTPRINT_LOG("fail GetTvlTempDir");
        return kTestPrintMsgUnexpected;
    }
    // Taken once, so the folders of one run share the start time and differ only in the level
    // index.
    const auto start = std::chrono::duration_cast<std::chrono::seconds>(info_.clock->WallNow().time_since_epoch());
    const std::string startTime = std::to_string(start.count());

    // Strictly one after another: a level is prepared only when the printer is ready for it. A
    // failure leaves the remaining levels unprinted, and an empty list counts as all sent.
    for (size_t i = 0; i < info_.inkLevels.size(); ++i) {
        if (const int result = WaitUntilReady(pollLimit); result != 0) return result;
        if (const int result = PrintLevel(i, tempFolder, deviceName, startTime); result != 0) return result;
    }
    return kTestPrintAllSent;
}

int TestPrintRun::WaitUntilReady(uint32_t pollLimit)
{
    // Each pass sleeps before it asks, so even the first level waits one interval. The cancel flag
    // is read before the sleep; cancelling, a failed query and a timeout share one result code.
    for (uint32_t count = 0;;) {
        if (info_.cancel.load()) return kTestPrintMsgFailed;
        info_.clock->Sleep(kReadyPollInterval);
        // The first answer after a print may still be the one from before it.
        bool available = false;
        if (host_.CheckAvailableSendMedia(&available) != 0) return kTestPrintMsgFailed;
        // Reset so that only the second answer can count as ready.
        available = false;
        if (host_.CheckAvailableSendMedia(&available) != 0) return kTestPrintMsgFailed;
        if (available) return 0;
        // With a limit of 120 the 120th answer that is not ready ends the wait, without a further
        // sleep.
        if (++count >= pollLimit) {
            TESTPRINT_LOG("fail TimeOutOccured");
            return kTestPrintMsgFailed;
        }
    }
}

std::string TestPrintRun::UiString(uint32_t id, const char* failText)
{
    std::string text;
    // A string that cannot be loaded is only logged and does not stop the print. The "%s" keeps
    // the message from being read as a format.
    if (!host_.LoadUiString(id, &text)) TESTPRINT_LOG("%s", failText);
    return text;
}

int TestPrintRun::ComposeCaptions(int box, std::vector<std::string>& captions)
{
    // The lines must come in the order of TestPrintCaptionNames in mode 0: file name, ink duty,
    // head height, adsorption. An extra line in front would put each text into the files of its
    // neighbour.
    if (info_.userImage) {
        const size_t slash = info_.imagePath.find_last_of("/\\");
        captions.push_back(slash == std::string::npos ? info_.imagePath : info_.imagePath.substr(slash + 1));
    }

    uint32_t dutyCaption = kStrPhotoDuty;
    // A media with a single purpose gets the neutral caption, whatever that purpose is; an unknown
    // purpose keeps the photo caption set above.
    if (info_.purposeCount == 1) {
        dutyCaption = kStrOnlyPurposeDuty;
    } else if (info_.purpose == 0) {
        dutyCaption = host_.IsInCapabilityList("fluorescence") ? kStrPhotoDutyWithFluorescence : kStrPhotoDuty;
    } else if (info_.purpose == 2) {
        dutyCaption = kStrCadDuty;
    } else if (info_.purpose == 3) {
        dutyCaption = kStrFluorescenceDuty;
    }
    const std::string caption = UiString(dutyCaption, "fail LoadStringTargetDutyCaptionString");
    // The base level has no fixed string and shows the label from the caller; for the other levels
    // the box id is the string id.
    const std::string value = box == kBaseLevelBox ? info_.inkLevelLabel
                                                   : UiString(static_cast<uint32_t>(box), "fail LoadStringTargetDutyString");
    captions.push_back(Labelled(caption, value));

    if (!host_.HasAddMediaPresenter()) {
        TESTPRINT_LOG("fail GetPrinterMediaPresenter");
        return kTestPrintMsgFailed;
    }
    const bool roll = host_.HasRollInputbinSupport();
    std::string headHeight;
    if (!host_.GetCustomMinorParam(info_.mediaId, host_.HeadHeightParameter(), &headHeight)) {
        TESTPRINT_LOG("fail GetCustomMinorParam [HeadHeight]");
        return kTestPrintMsgFailed;
    }
    captions.push_back(Labelled(UiString(kStrHeadHeight, "fail LoadStringTargetHeadHeightCaptionString"), headHeight));
    // Without roll support the adsorption line is left out, so the print has one caption fewer.
    if (roll) {
        std::string inkPower;
        if (!host_.GetCustomMinorParam(info_.mediaId, kMitInkPower, &inkPower)) {
            TESTPRINT_LOG("fail GetCustomMinorParamInkPower");
            return kTestPrintMsgFailed;
        }
        captions.push_back(
            Labelled(UiString(kStrInkAdsorption, "fail LoadStringTargetInkAdsorptionCaptionString"), inkPower));
    }
    return 0;
}

int TestPrintRun::PrintLevel(size_t index, const std::string& tempFolder, const std::string& deviceName,
                             const std::string& startTime)
{
    // The device name comes from the printer: it may only name a folder
    // inside the temporary folder.
    const std::string folderName = deviceName + "_" + startTime + "_" + std::to_string(index);
    std::error_code error;
    const fs::path folder = fs::path(tempFolder) / folderName;
    // The name is checked before anything is created. create_directory also returns false for a
    // folder that already exists, so a level never works among files left by another.
    if (!platform::IsPlainFileName(folderName) || !fs::create_directory(folder, error)) {
        TESTPRINT_LOG("fail CreateDeviceDir");
        return kTestPrintMsgFailed;
    }

    std::unique_ptr<ITestPrintLevelPresenter> presenter = host_.CreateTestPresenter(folder.string());
    // Set before the presenter starts work, so that its first step already has the flag.
    if (presenter) presenter->SetCancelFlag(&info_.cancel);
    if (!presenter || presenter->CreatePresenterForTestPrint(info_.selectedMediaId) != 0) {
        TESTPRINT_LOG("fail CreatePresenterForTestPrint");
        return kTestPrintMsgFailed;
    }
    if (presenter->PutReferencePop() != 0) {
        TESTPRINT_LOG("fail PullReferencePop");
        return kTestPrintMsgFailed;
    }
    int paperState = 0;
    if (presenter->GetPrinterInputbinAndSettedPaperInfo(info_.inputBinInfo, info_.mediaId, &paperState) != 0) {
        TESTPRINT_LOG("fail GetPrinterStatus");
        return kTestPrintMsgFailed;
    }
    // Another paper state means the bin does not hold this media; that gets its own result and
    // stops before anything is written.
    if (paperState != kPaperStateThisMedia) return kTestPrintWrongMedia;

    const int box = info_.inkLevels[index];
    InkLevel level{};
    if (!InkLevelOfBox(box, level)) {
        TESTPRINT_LOG("fail NotSupportInkAmount");
        return kTestPrintMsgFailed;
    }
    // Only the base level copies the base table. Code 43 is kept apart because it leads to the
    // message about invalid media information, not to the general failure.
    if (box == kBaseLevelBox) {
        const uint32_t copied = presenter->SetBaseMediaLut();
        if (copied == kInvalidPatchSet) {
            TESTPRINT_LOG("fail InvalidPatchSetId");
            return kTestPrintMsgInvalidMediaInfo;
        }
        if (copied != 0) {
            TESTPRINT_LOG("fail SetBaseMediaLut");
            return kTestPrintMsgFailed;
        }
    }
    // Written through this level's own presenter, while the captions are read through the host.
    if (presenter->PutMitParam(info_.mediaId, InkUseParameter(info_.purpose), std::to_string(level.level)) != 0) {
        TESTPRINT_LOG("fail PullInkUseAmountParam");
        return kTestPrintMsgFailed;
    }

    TestPrintRequest request;
    if (const int result = ComposeCaptions(box, request.captions); result != 0) return result;
    request.purpose = info_.purpose;
    request.inputBin = info_.inputBinInfo;
    request.paperSize = info_.paperSizeName;
    request.quality = info_.quality;
    request.inkLevelName = level.name;
    request.sourceImage = info_.imagePath;
    // With three levels only index 2 is the last; the builder uses this to decide on cutting
    // between immediate prints.
    request.isLastPrint = index + 1 == info_.inkLevels.size();
    request.languageId = host_.UiLanguageId();
    request.immediateJob = host_.HasRollInputbinSupport();
    request.paperWidth = info_.paperWidth;
    request.paperHeight = info_.paperLength;
    request.marginTop = info_.marginTop;
    request.marginLeft = info_.marginLeft;
    request.marginBottom = info_.marginBottom;
    request.marginRight = info_.marginRight;
    // Has to agree with ComposeCaptions, which puts the file name first for the same flag.
    // Otherwise captions and file names no longer pair up, or the builder refuses the print for
    // having too many lines.
    request.fileNameCaption = info_.userImage;
    // The builder looks for "roll" in this name to choose between the given paper size and a
    // measured one.
    request.inputBinName = info_.logicalInputBin;
    request.outputBin = info_.frontEjectKey;

    const uint32_t sent = static_cast<uint32_t>(host_.MakeMediaTestPrint(*presenter, info_.mediaId, request));
    // Codes of the builder become message codes here; its general failure, 54, ends in the default
    // branch.
    switch (sent) {
    case 0: return 0;
    case kBuilderSendTimeout: TESTPRINT_LOG("fail SendData Timeout"); return kTestPrintMsgFailed;
    case kInvalidPatchSet: TESTPRINT_LOG("fail InvalidPatchSetId"); return kTestPrintMsgInvalidMediaInfo;
    case kBuilderMediaMismatch: TESTPRINT_LOG("fail StartTestPrint: MEDIA_MISMATCH"); return kTestPrintMsgMediaMismatch;
    default: TESTPRINT_LOG("fail StartTestPrint"); return kTestPrintMsgFailed;
    }
}

}  // namespace

uint32_t TestPrintPollLimit(uint32_t dryWaitSeconds)
{
    // Polls of five seconds that cover the drying time, plus 120 more, which is ten minutes. 600
    // seconds give 120 + 120 = 240 polls; the division rounds down, so 12 seconds add 2.
    return dryWaitSeconds * 1000u / 5000u + kReadyPollBase;
}

int TestPrintWorker(TestPrintInfo* info)
{
    if (info == nullptr) {
        TESTPRINT_LOG("testPrintInfo is NULL");
        return kTestPrintMsgUnexpected;
    }
    if (info->host == nullptr) {
        TESTPRINT_LOG("printerMediaPresenter is NULL");
        return kTestPrintMsgUnexpected;
    }
    // The default clock is stored in the caller's structure and stays there after the run.
    if (info->clock == nullptr) info->clock = &platform::SystemClock();
    // The host holds a pointer into the caller's structure only during the run; it is withdrawn
    // below, since the structure may be gone afterwards.
    info->host->SetCancelFlag(&info->cancel);
    const int result = TestPrintRun(*info).Run();
    info->host->SetCancelFlag(nullptr);
    return result;
}

int CancelTestPrint(TestPrintInfo* info)
{
    // Only raises the flag and returns without waiting for the worker to stop. Nothing here lowers
    // it again, so a further run with the same structure ends at its first wait.
    if (info != nullptr) info->cancel.store(true);
    return 0;
}
