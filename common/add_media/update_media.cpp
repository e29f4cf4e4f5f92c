/*
 * Sends the converted media of the document's add presenter to a printer one after another and
 * turns what happened into usage events. ThreadUpdateMedia drives the loop: it looks up the
 * package, picks the archive of each media, sends it and collects a report for each media that was
 * sent or refused for a full table. On two printer models one particular media first passes
 * through AdjustBarytaMedia, which rebuilds its archive and swaps the path to send. The events go
 * out after the loop, because the final result is stamped on each of them. Sending, counting and
 * event delivery go through UpdateMediaServices, which Defaults binds to the real objects.
 */
#include "common/add_media/update_media.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "CSelectAddMediaDlg";
constexpr int kUpdateMediaEvent = 1;
using Mit = CMitData::MitParamId;

// The event's parameter numbers.
enum : int {
    kEvMode = 0,
    kEvBaseMediaId = 1,
    kEvMediaId = 2,
    kEvBaseGenuinePaper = 3,
    kEvPrinterModel = 4,
    kEvLfFlag = 5,
    kEvMechaFlag = 6,
    // The sixteen mechanical values occupy 7 to 22 (7 plus index 0 to 15), so the next free number
    // is 23. A longer array would run into the ink parameters.
    kEvFirstMecha = 7,
    kEvInkUseFlag = 23,
    kEvInkUsePhoto = 24,
    kEvInkUseCad = 25,
    kEvInkUseFluorescence = 26,
    kEvCalibrationTargetDone = 27,
    kEvCalibrationTarget = 28,
    kEvIcc1 = 29,
    kEvIcc2 = 30,
    kEvResult = 31,
};

void Log(int level, unsigned code, const char* text)
{
    WriteAppLog(level, kSource, 0, code, nullptr, nullptr, "%s", text);
}

const char* TrueFalse(bool value)
{
    return value ? "True" : "False";
}

// Accepts one optional sign followed by at least one digit: "12" and "-3" pass, while "", "-" and
// "1a" do not.
bool IsDecimal(const std::string& text)
{
    size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (start >= text.size()) return false;
    // The unsigned char parameter matters: isdigit is undefined for negative values, which a plain
    // char above 127 can become.
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Only the success of the quality query counts here; the default quality and the list it fills are
// dropped.
bool PurposeSupported(const CMediaPresenter& presenter, const std::string& id, int32_t purpose)
{
    int32_t defaultQuality = 0;
    std::vector<int32_t> qualities;
    return PullSupportQualityList(presenter, id, purpose, defaultQuality, qualities, nullptr);
}

}  // namespace

// The format version of the media lowered by five in a file of its own,
// for the two models that expect it so. 0 or the result that ends the send.
int AdjustBarytaMedia(const CServerMediaPresenter& package, const std::string& id, std::string* mediaFile)
{
    // For a maker package only the file name of the archive path is kept and placed under the
    // package's own mediaFile folder, so "x/y/a.bin" becomes "<folder>/mediaFile/a.bin". The
    // caller's string is changed, and it is this path that is sent later.
    if (package.GetMediaSetKind() == kMediaSetMakerPackage) {
        *mediaFile =
            (fs::path(package.GetMediaFolder()) / "mediaFile" / fs::path(*mediaFile).filename()).string();
    }
    // An empty path from a maker package has by now become a folder path ending in a separator. It
    // is no longer empty but has no file name, so the second test catches it.
    if (mediaFile->empty() || fs::path(*mediaFile).filename().empty()) return kUpdateNoMediaFile;
    CMiniPOP media;
    // Whatever code the pull fails with, the caller sees kUpdateMediaAbsent.
    if (package.PullMiniPop(id, media) != 0) return kUpdateMediaAbsent;
    // The version's two digits sit at 8 and 9 of the type text, and a
    // lowered version must stay a two-digit number.
    if (media.GetMiniPopPrefix().size() < 10 || !IsDecimal(media.GetMiniPopFormatVersion()))
        return kUpdateVersionRange;
    if (const uint32_t shifted = ShiftMiniPopFormatVersion(media, -kFormatVersionShift); shifted != 0)
        return kUpdateVersionRange;
    // The error_code overload keeps a folder that cannot be made from throwing on the worker
    // thread; the outcome of the function is that of the rebuild below.
    std::error_code error;
    fs::create_directories(fs::path(*mediaFile).parent_path(), error);
    return static_cast<int>(package.RebuildMiniPopArchive(*mediaFile, media));
}

UpdateMediaServices UpdateMediaServices::Defaults()
{
    UpdateMediaServices services;
    services.sendMedia = [](CPrinterMediaPresenter& printer, const std::string& mediaFile, bool useFolder,
                            int32_t language, bool allowOlder) {
        return printer.SendMedia(mediaFile, useFolder, language, allowOlder);
    };
    services.sendEvent = [](int event, const std::map<int, std::string>& parameters) {
        CTVLGaManagementLib::GetInstance().SendEvent(event, parameters);
    };
    services.functionName = [] { return CTVLGaManagementLib::GetInstance().GetFunctionName(); };
    services.selectedPrinter = [] { return CTVLGaManagementLib::GetInstance().GetSelectedPrinter(); };
    // Differs from kMaintenanceInstanceState (3), so with these defaults allowOlder is false for
    // every send.
    services.instanceState = [] { return 0; };
    services.countUp = [](const char* counter) { CAlmAdmin::GetInstance().CountUp(counter); };
    return services;
}

void PullMechaParameterValues(const CMediaPresenter& presenter, const std::string& mediaId, bool secondPrinterFlag,
                              bool firstPrinterFlag, MechaParameterValues* out)
{
    if (out == nullptr) return;
    std::string product;
    presenter.GetUsbProductId(product);
    // The position in this table decides the event parameter: entry 0 is sent as number 7, entry
    // 15 as number 22. Reordering it changes what the events mean. Two entries depend on the
    // printer: the second on secondPrinterFlag, the fifteenth on the product id and
    // firstPrinterFlag.
    const Mit ids[16] = {Mit(25), Mit(secondPrinterFlag ? 60 : 27), Mit(28), Mit(36),
                         CMitData::PAPER_TUBE_OUTTER_SIZE, CMitData::MEDIA_LENGTH, CMitData::MEDIA_THICKNESS, Mit(31),
                         Mit(32), Mit(33), Mit(34), Mit(30), Mit(47), Mit(55),
                         HeadHeightParameter(product, firstPrinterFlag), Mit(17)};
    for (size_t i = 0; i < 16; ++i) {
        std::string value;
        out->values[i] = presenter.PullMitParam(mediaId, ids[i], value) == 0 ? value : std::string();
    }
}

std::string MakeMechaParameterSummary()
{
    return "D:0,DS:0,CT:0,TS:0,TO:0,Le:0,Tc:0,Du:0,LT:0,PT:0,RT:0,Sl:0,Ev:0,LM:0,Hd:0,Ad:0";
}

void SendUpdateMediaEvents(int result, const std::vector<UpdateMediaReport>& reports,
                           const UpdateMediaServices& services)
{
    // Mode, printer and result are read once, so all events of one send agree on them. The two
    // text services may be unset and then give empty text; sendEvent must be set, as calling an
    // empty std::function throws.
    const std::string mode = services.functionName ? services.functionName() : std::string();
    const std::string printer = services.selectedPrinter ? services.selectedPrinter() : std::string();
    const std::string resultText = std::to_string(result);
    if (reports.empty()) {
        services.sendEvent(kUpdateMediaEvent, {{kEvMode, mode}, {kEvPrinterModel, printer}, {kEvResult, resultText}});
        return;
    }
    for (const UpdateMediaReport& report : reports) {
        std::map<int, std::string> parameters{
            {kEvMode, mode},
            {kEvBaseMediaId, report.baseMediaId},
            {kEvMediaId, report.mediaId},
            {kEvBaseGenuinePaper, TrueFalse(report.baseGenuinePaper)},
            {kEvPrinterModel, printer},
            {kEvLfFlag, TrueFalse(report.lfParameter != "0")},
            {kEvMechaFlag, report.mechaSummary},
            {kEvInkUseFlag, report.inkUseSummary},
            {kEvInkUsePhoto, report.inkUsePhoto},
            {kEvInkUseCad, report.inkUseCad},
            {kEvInkUseFluorescence, report.inkUseFluorescence},
            {kEvCalibrationTargetDone, TrueFalse(report.calibrationTargetDone)},
            {kEvCalibrationTarget, report.calibrationTarget},
            {kEvIcc1, report.iccChanged1},
            {kEvIcc2, report.iccChanged2},
            {kEvResult, resultText},
        };
        for (size_t i = 0; i < report.mecha.values.size(); ++i)
            parameters[kEvFirstMecha + static_cast<int>(i)] = report.mecha.values[i];
        services.sendEvent(kUpdateMediaEvent, parameters);
    }
}

// Both pointers in `args` are dereferenced untested and must be set. refusedCount is added to and
// not reset, so the caller starts it at 0. A full table lets the loop go on to the next media,
// while any other failure ends it.
int ThreadUpdateMedia(UpdateMediaArgs& args, ProgressReporter& reporter, const UpdateMediaServices& services)
{
    std::vector<UpdateMediaReport> reports;
    CTVLDoc& document = *args.document;
    std::string key;
    CServerMediaPresenter* package = nullptr;
    if (!document.GetAddPresenterKey(&key)) {
        Log(APP_LOG_ERROR, kUpdateNoPackage, "fail GetAddMediaPresenterKey");
        SendUpdateMediaEvents(kUpdateNoPackage, reports, services);
        return kUpdateNoPackage;
    }
    if (!document.GetServerMediaPresenter(key, &package)) {
        Log(APP_LOG_ERROR, kUpdateNoPackage, "fail GetServerMediaPresenter");
        SendUpdateMediaEvents(kUpdateNoPackage, reports, services);
        return kUpdateNoPackage;
    }
    CPrinterMediaPresenter& printer = *args.printer;
    const bool allowOlder = services.instanceState && services.instanceState() == kMaintenanceInstanceState;
    // A copy of the list, so the `id` references taken in the loop do not depend on the
    // presenter's own storage.
    const std::vector<std::string> ids = package->GetConvertedMediaIdList();
    const uint32_t total = static_cast<uint32_t>(ids.size());
    // With an empty list this is the only progress report: the loop is skipped, the result is 0
    // and a single event without media details goes out.
    reporter.Report(0, total);

    const bool barytaModel = package->CompareUsbProductId("9B01") == 0 || package->CompareUsbProductId("9B02") == 0;
    int result = 0;
    bool stopped = false;
    for (uint32_t j = 0; j < total; ++j) {
        const std::string& id = ids[j];
        CMiniPOP media;
        if (const uint32_t pulled = package->PullMiniPop(id, media); pulled != 0) {
            Log(APP_LOG_ERROR, pulled, "fail PullMiniPop");
            result = static_cast<int>(pulled);
            stopped = true;
            // Leaving by break rather than return lets the media handled so far still be reported
            // after the loop.
            break;
        }
        std::string mediaFile = media.GetArchivePath();
        bool custom = false;
        // When the check itself fails, `custom` is not relied on: the base id stays empty and the
        // archive is sent unadjusted.
        const bool customKnown = package->CheckCustomMedia(id, custom) == 0;
        std::string baseId;
        if (customKnown && custom) {
            std::string value;
            if (package->PullMitParam(id, CMitData::BASE_MEDIA_ID, value) == 0) baseId = value;
        }

        bool useFolder = false;
        if (!id.empty() && barytaModel && customKnown) {
            std::string reference;
            // A custom media is judged by the media it was made from, any other by its own id. A
            // custom media based on kBarytaMediaId is therefore adjusted as well.
            if (package->PullMitParam(id, custom ? CMitData::BASE_MEDIA_ID : Mit(0), reference) == 0 &&
                reference == kBarytaMediaId) {
                if (const int adjusted = AdjustBarytaMedia(*package, id, &mediaFile); adjusted != 0) {
                    // The send ends at once: nothing is reported of the
                    // media handled before.
                    return adjusted;
                }
                services.countUp("AddBarytaPaperForKestrel");
                // Set only together with a rebuilt archive; at this point mediaFile names that
                // archive and no longer the one the media came with.
                useFolder = true;
            }
        }

        const int32_t sent = services.sendMedia(printer, mediaFile, useFolder, args.language, allowOlder);

        const bool photo = PurposeSupported(*package, id, 0);
        const bool cad = PurposeSupported(*package, id, 2);
        const bool fluorescence = PurposeSupported(*package, id, 3);
        std::string inkPhoto, inkCad, inkFluorescence;
        // A missing ink amount is only a warning: the media has already been handed to the
        // printer, and the report carries empty text in its place.
        if (package->PullMitParam(id, CMitData::INK_USE_AMOUNT, inkPhoto) != 0) {
            Log(APP_LOG_WARNING, 0, "fail PullInkUseAmountParam");
            inkPhoto.clear();
        }
        if (package->PullMitParam(id, CMitData::INK_USE_AMOUNT_CAD, inkCad) != 0) {
            Log(APP_LOG_WARNING, 0, "fail PullInkUseAmountCadParam");
            inkCad.clear();
        }
        if (package->PullMitParam(id, CMitData::INK_USE_AMOUNT_FLUORESCENCE, inkFluorescence) != 0) {
            Log(APP_LOG_WARNING, 0, "fail PullInkUseAmountFluorescenceParam");
            inkFluorescence.clear();
        }
        // An amount is reported only for a purpose the media supports. A media with a CAD amount
        // but no qualities for purpose 2 reports an empty one.
        if (!photo) inkPhoto.clear();
        if (!cad) inkCad.clear();
        if (!fluorescence) inkFluorescence.clear();
        std::string reportId;
        // The reported id is asked of the printer's presenter, after the send, and not of the
        // package.
        printer.PullMitParam(id, Mit(0), reportId);

        if (sent == 0) {
            // Only a successful send moves the bar. With three media and the second refused, it is
            // told 1 of 3 and then 3 of 3.
            reporter.Report(j + 1, total);
            if (document.additionOrigin == 0 && services.countUp) {
                // The returned vector lives until the range loop ends, and the names in it are
                // string literals. Here "few markers" means a capability number of at most 5.
                for (const char* counter :
                     CustomMediaCreationCounters(document.additionKind, document.thirdPrinterFlag,
                                                 document.printerCapabilityNumber <= 5, *package, id))
                    services.countUp(counter);
            }
        } else if (sent == kUpdateTableFull) {
            ++args.refusedCount;
        } else {
            Log(APP_LOG_ERROR, static_cast<unsigned>(sent), "fail AddPrinterMediaFile");
            result = sent;
            stopped = true;
            // The break comes before the report is built, so the media that failed has no event of
            // its own, though its code is the result in the others.
            break;
        }
        // Either 0 or kUpdateTableFull here. A later success overwrites an earlier refusal, which
        // is why the refusal is restored from refusedCount after the loop.
        result = sent;

        UpdateMediaReport report;
        report.baseMediaId = baseId;
        report.mediaId = reportId;
        // basePaperValue packs two facts: the low byte tells genuine paper, the bits above it tell
        // that the calibration target is done. 0x0100 gives False here and True for the target. It
        // belongs to the document, so all reports of one send share it.
        report.baseGenuinePaper = (document.basePaperValue & 0xFF) != 0;
        printer.PullMitParam(id, Mit(4), report.lfParameter);
        report.mechaSummary = MakeMechaParameterSummary();
        PullMechaParameterValues(printer, id, document.secondPrinterFlag, document.firstPrinterFlag, &report.mecha);
        report.inkUseSummary = "Photo{0}, CAD{0}, Fluorescence{0}";
        report.inkUsePhoto = inkPhoto;
        report.inkUseCad = inkCad;
        report.inkUseFluorescence = inkFluorescence;
        report.calibrationTargetDone = (document.basePaperValue >> 8) != 0;
        printer.PullMitParam(id, CMitData::CALIBRATION_TARGET_TYPE, report.calibrationTarget);
        report.iccChanged1 = "0";
        std::vector<int32_t> purposes;
        if (GetPrintPurposeList(printer, id, &purposes, nullptr)) {
            // The second ICC value is "0" only when the printer lists purpose 3 for this media;
            // otherwise it stays empty.
            if (std::find(purposes.begin(), purposes.end(), 3) != purposes.end()) report.iccChanged2 = "0";
        } else {
            Log(APP_LOG_ERROR, 0, "Cannot determine a supported Purpose. Because, cannot get Purpose List.");
        }
        reports.push_back(report);
    }

    // A refusal is the result only when nothing else stopped the send: the
    // user must hear of the failure that left media unsent.
    if (args.refusedCount != 0) {
        Log(APP_LOG_ERROR, kUpdateTableFull, "fail AddPrinterMediaFileBecauseOverMaxMediaNum");
        // If one media is refused and the next fails with 21, the result stays 21 and refusedCount
        // still tells the caller of the one refusal.
        if (!stopped) result = kUpdateTableFull;
    }
    SendUpdateMediaEvents(result, reports, services);
    return result;
}

// Meant for failures only: 0 would also fall to the default and give 1317, as do the codes 2, 4,
// 53 and 54 set in this module.
uint32_t UpdateFailureMessage(int result)
{
    switch (result) {
    case 10:
    case 21: return 1372;
    case 16: return 1869;
    case 17: return 1314;
    case 18:
    case 56: return 1315;
    case 19: return 1318;
    case 58: return 1868;
    default: return 1317;
    }
}
