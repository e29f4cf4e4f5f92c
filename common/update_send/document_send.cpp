/*
 * Connects the document with a run that sends media to its printers. GetUpdatePresenterList
 * collects the printers and PrepareDocumentEntries turns the document's state into the entries to
 * send, while PrinterMediaSendTarget forwards the calls to one printer's presenter.
 * SendRunReporter follows the run by row, the index into its printer list: MediaSending keeps
 * values from before the send, MediaSent adds a report, and PrinterDone sends the row's events and
 * drops its data. One mutex guards the rows and the sending of events, as the printers' workers
 * share the reporter.
 */
#include "common/update_send/document_send.h"

#include <algorithm>
#include <array>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"

namespace update_send {

namespace {

constexpr const char* kSource = "CUpdateResultDlg";
constexpr int kParamConversionFlag = 32;
constexpr int kParamConversionId = 33;
using Mit = CMitData::MitParamId;

void Log(int level, const char* text)
{
    WriteAppLog(level, kSource, 0, 0, nullptr, nullptr, "%s", text);
}

// Logs the text, hands it to the caller and returns false, so that a failing step can end with a
// single return statement.
bool Fail(std::string& failure, const char* text)
{
    Log(APP_LOG_ERROR, text);
    failure = text;
    return false;
}

// Only the yes or no of the quality lookup matters; the qualities themselves are thrown away.
bool PurposeSupported(const CMediaPresenter& presenter, const std::string& id, int32_t purpose)
{
    int32_t defaultQuality = 0;
    std::vector<int32_t> qualities;
    return PullSupportQualityList(presenter, id, purpose, defaultQuality, qualities, nullptr);
}

// The media the add presenter holds, with the older format where the model
// needs it.
bool PrepareAddedMedia(CMediaPresenter& source, CServerMediaPresenter* package, std::vector<UpdateMediaEntry>& entries,
                       std::string& failure, const std::function<void(const char*)>& countUp)
{
    // A null package, as in the edit case, switches the Baryta step off for the whole list.
    const bool barytaModel = package != nullptr && (package->CompareUsbProductId("9B01") == 0 ||
                                                    package->CompareUsbProductId("9B02") == 0);
    // The first failure ends the loop and leaves the entries made so far in the list, so the list
    // is usable only when the result is true.
    for (const std::string& id : source.GetConvertedMediaIdList()) {
        CMiniPOP media;
        if (source.PullMiniPop(id, media) != 0) return Fail(failure, "fail PullMiniPop");
        UpdateMediaEntry entry;
        entry.mediaId = id;
        entry.mediaFilePath = media.GetArchivePath();
        bool custom = false;
        // When the check itself fails, the media counts neither as custom nor as standard: it is
        // still sent, but without a base media id and without the Baryta step.
        const bool customKnown = source.CheckCustomMedia(id, custom) == 0;
        if (customKnown && custom) source.PullMitParam(id, CMitData::BASE_MEDIA_ID, entry.baseMediaId);
        if (barytaModel && customKnown) {
            std::string reference;
            // A custom media is recognised by the media it is based on, another one by its own id
            // in parameter 0.
            if (source.PullMitParam(id, custom ? CMitData::BASE_MEDIA_ID : Mit(0), reference) == 0 &&
                reference == kBarytaMediaId) {
                // The adjustment gets the address of the entry's path so that it can change it.
                // useFolder is set only after it succeeds, since SendMedia receives that flag
                // together with the path.
                if (AdjustBarytaMedia(*package, id, &entry.mediaFilePath) != 0)
                    return Fail(failure, "fail AdjustBarytaMedia");
                if (countUp) countUp("AddBarytaPaperForKestrel");
                entry.useFolder = true;
            }
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

// The master printer comes first and the slaves follow in the document's order, so row 0 of a run
// is the master. On failure the list may already hold the printers found before the failing one;
// failure may be null.
bool GetUpdatePresenterList(CTVLDoc& document, std::vector<CPrinterMediaPresenter*>* out, std::string* failure)
{
    std::string text;
    out->clear();
    std::string key;
    CPrinterMediaPresenter* printer = nullptr;
    if (!document.GetPresenterKey(&key)) {
        text = "fail GetPresenterKey";
    } else if (!document.GetPrinterMediaPresenter(key, &printer)) {
        text = "fail GetMasterPrinterPresenter";
    } else {
        out->push_back(printer);
        for (const std::string& slave : document.SlavePrinterKeys()) {
            if (!document.GetPrinterMediaPresenter(slave, &printer)) {
                text = "fail GetSlavePrinterPresenter";
                break;
            }
            out->push_back(printer);
        }
    }
    if (text.empty()) return true;
    Log(APP_LOG_ERROR, text.c_str());
    if (failure != nullptr) *failure = text;
    return false;
}

// Unknown values count as adding media here, while PrepareDocumentEntries refuses them.
SendOrigin DocumentOrigin(const CTVLDoc& document)
{
    switch (document.additionOrigin) {
    case 1: return SendOrigin::kEditCustomMedia;
    case 2: return SendOrigin::kRestore;
    default: return SendOrigin::kAddMedia;
    }
}

// True with an empty list means that there is nothing to send, which happens without an add
// presenter key or without a restore path. On false the list may be incomplete.
bool PrepareDocumentEntries(CTVLDoc& document, std::vector<UpdateMediaEntry>& entries, std::string& failure,
                            const std::function<void(const char*)>& countUp)
{
    entries.clear();
    switch (document.additionOrigin) {
    case 0: {
        std::string key;
        CServerMediaPresenter* package = nullptr;
        if (!document.GetAddPresenterKey(&key)) return true;  // nothing to send
        if (!document.GetServerMediaPresenter(key, &package)) return Fail(failure, "fail GetServerMediaPresenter");
        // The package is passed twice: as the source of the media and as the presenter that allows
        // the Baryta step. The edit case below passes null for the second.
        return PrepareAddedMedia(*package, package, entries, failure, countUp);
    }
    case 1: {
        std::string key;
        CPrinterMediaPresenter* custom = nullptr;
        if (!document.GetAddPresenterKey(&key)) return true;
        if (!document.GetPrinterMediaPresenter(key, &custom)) return Fail(failure, "fail GetCustomMediaPresenter");
        return PrepareAddedMedia(*custom, nullptr, entries, failure, countUp);
    }
    case 2:
        if (!document.restoreFilePath.empty()) entries.push_back({document.restoreFilePath, false, {}, {}});
        return true;
    default: return Fail(failure, "fail AdditionOrigin");
    }
}

PrinterMediaSendTarget::PrinterMediaSendTarget(CPrinterMediaPresenter& printer) : printer_(printer) {}

int32_t PrinterMediaSendTarget::GetMacAddress(std::string* address)
{
    return static_cast<int32_t>(printer_.GetMacAddress(address));
}

int32_t PrinterMediaSendTarget::SendMedia(const UpdateMediaEntry& entry, int32_t language, bool allowOlderVersion)
{
    return printer_.SendMedia(entry.mediaFilePath, entry.useFolder, language, allowOlderVersion);
}

int32_t PrinterMediaSendTarget::RestoreMedia(const std::string& backupPath, int32_t* mediaCount, int32_t language,
                                             int32_t phase)
{
    std::string product;
    // An unreadable product id does not stop the restore; it goes on with an empty one, and
    // clearing drops whatever the failed call may have left.
    if (printer_.GetUsbProductId(product) != 0) product.clear();
    return printer_.RestoreMedia(backupPath, mediaCount, language, phase, product, false);
}

// Compares the two sets position by position, so kNames has to keep the order of values. If only
// the second value differs, the text starts with "D:0,DS:1,CT:0" and the other entries show 0.
std::string MakeMechaParameterChangeSummary(const MechaParameterValues& before, const MechaParameterValues& after)
{
    static const char* const kNames[16] = {"D",  "DS", "CT", "TS", "TO", "Le", "Tc", "Du",
                                           "LT", "PT", "RT", "Sl", "Ev", "LM", "Hd", "Ad"};
    std::string text;
    for (size_t i = 0; i < 16; ++i) {
        if (i != 0) text += ',';
        text += kNames[i];
        text += ':';
        text += before.values[i] == after.values[i] ? '0' : '1';
    }
    return text;
}

// With only the first flag set the text is "Photo{1}, CAD{0}, Fluorescence{0}".
std::string MakeInkUseChangeSummary(bool photo, bool cad, bool fluorescence)
{
    const auto flag = [](bool value) { return value ? "1" : "0"; };
    return std::string("Photo{") + flag(photo) + "}, CAD{" + flag(cad) + "}, Fluorescence{" + flag(fluorescence) +
           "}";
}

// The origin is read once here, so a later change of the document's additionOrigin does not reach
// this reporter.
SendRunReporter::SendRunReporter(CTVLDoc& document, std::vector<CPrinterMediaPresenter*> printers,
                                 UpdateMediaServices services)
    : document_(document), printers_(std::move(printers)), services_(std::move(services)),
      origin_(DocumentOrigin(document))
{
}

// Has to run before the media is sent, because afterwards the printer's old values can no longer
// be compared. Only an edit needs them. They are read before the lock is taken, so other rows wait
// only while the result is stored.
void SendRunReporter::MediaSending(unsigned row, const UpdateMediaEntry& entry)
{
    if (origin_ != SendOrigin::kEditCustomMedia || row >= printers_.size() || printers_[row] == nullptr) return;
    MechaParameterValues before;
    PullMechaParameterValues(*printers_[row], entry.mediaId, document_.secondPrinterFlag, document_.firstPrinterFlag,
                             &before);
    std::lock_guard<std::mutex> lock(mutex_);
    rows_[row].before[entry.mediaId] = before;
}

// The caller holds mutex_. It runs after the send, so the values read from the printer are those
// to set against the ones MediaSending kept.
UpdateMediaReport SendRunReporter::BuildReport(CPrinterMediaPresenter& printer, RowData& data,
                                               const UpdateMediaEntry& entry)
{
    const std::string& id = entry.mediaId;
    UpdateMediaReport report;
    report.baseMediaId = entry.baseMediaId;
    printer.PullMitParam(id, Mit(0), report.mediaId);
    // basePaperValue packs two answers: the low byte tells whether the base paper is genuine, the
    // bits above it whether the calibration target is done. 0x0100 gives false for the first and
    // true for the second.
    report.baseGenuinePaper = (document_.basePaperValue & 0xFF) != 0;
    printer.PullMitParam(id, Mit(4), report.lfParameter);
    PullMechaParameterValues(printer, id, document_.secondPrinterFlag, document_.firstPrinterFlag, &report.mecha);
    report.calibrationTargetDone = (document_.basePaperValue >> 8) != 0;
    printer.PullMitParam(id, CMitData::CALIBRATION_TARGET_TYPE, report.calibrationTarget);

    // The ink use values are those of the media the user worked on.
    std::string key;
    CPrinterMediaPresenter* source = nullptr;
    // Without an add presenter key the lookup is skipped silently; a lookup that fails is logged.
    // Neither stops the report.
    if (document_.GetAddPresenterKey(&key) && !document_.GetPrinterMediaPresenter(key, &source)) {
        Log(APP_LOG_ERROR, "fail GetCustomMediaPresenter");
    }
    if (source != nullptr) {
        const std::vector<std::string> ids = source->GetConvertedMediaIdList();
        const std::string first = ids.empty() ? std::string() : ids.front();
        // One row for each ink use: the print purpose that must be supported, the parameter to
        // read, the warning text and the report field to fill.
        const struct {
            int32_t purpose;
            CMitData::MitParamId mit;
            const char* failure;
            std::string* out;
        } inks[] = {{0, CMitData::INK_USE_AMOUNT, "fail PullInkUseAmountParam", &report.inkUsePhoto},
                    {2, CMitData::INK_USE_AMOUNT_CAD, "fail PullInkUseAmountCadParam", &report.inkUseCad},
                    {3, CMitData::INK_USE_AMOUNT_FLUORESCENCE, "fail PullInkUseAmountFluorescenceParam",
                     &report.inkUseFluorescence}};
        static const char* const kInkCounters[3] = {"InkLevelChangePhoto", "InkLevelChangeCad",
                                                    "InkLevelChangeFluorescence"};
        // Runs with each report, so a changed ink level is counted once per media and printer. The
        // positions are those of inkLevelChanged: photo, CAD, fluorescence.
        for (size_t i = 0; i < 3; ++i) {
            if (document_.inkLevelChanged[i] && services_.countUp) services_.countUp(kInkCounters[i]);
        }
        for (const auto& ink : inks) {
            if (first.empty()) continue;
            // The amount is read from the source's first media, while the purpose check below asks
            // about the media being sent. A failed read or an unsupported purpose leaves the field
            // empty and the report goes on.
            if (source->PullMitParam(first, ink.mit, *ink.out) != 0) {
                Log(APP_LOG_WARNING, ink.failure);
                ink.out->clear();
            }
            if (!PurposeSupported(*source, id, ink.purpose)) ink.out->clear();
        }
    }

    bool fluorescence = false;
    // The second ICC text is filled only when the check succeeded and the media supports
    // fluorescence; otherwise the field stays as the new report has it.
    const bool fluorescenceKnown = CheckSupportFluorescence(printer, id, &fluorescence);
    if (origin_ == SendOrigin::kEditCustomMedia) {
        // Without values kept by MediaSending the comparison is made against default ones.
        const auto before = data.before.find(id);
        report.mechaSummary = MakeMechaParameterChangeSummary(
            before == data.before.end() ? MechaParameterValues{} : before->second, report.mecha);
        const std::array<bool, 3>& changed = document_.inkLevelChanged;
        report.inkUseSummary = MakeInkUseChangeSummary(changed[0], changed[1], changed[2]);
        report.iccChanged1 = document_.GetIccChangedText1();
        if (fluorescenceKnown && fluorescence) report.iccChanged2 = document_.GetIccChangedText2();
    } else {
        // Outside an edit there are no earlier values to compare with, so the ink and ICC fields
        // report no change.
        report.mechaSummary = MakeMechaParameterSummary();
        report.inkUseSummary = MakeInkUseChangeSummary(false, false, false);
        report.iccChanged1 = "0";
        if (fluorescenceKnown && fluorescence) report.iccChanged2 = "0";
    }
    return report;
}

void SendRunReporter::MediaSent(unsigned row, const UpdateMediaEntry& entry, int32_t result)
{
    if (row >= printers_.size() || printers_[row] == nullptr) return;
    // A full table still gives a report, but the creation counters below run only for result 0.
    // Other failures leave no trace in the row's data.
    if (result != 0 && result != kUpdateTableFull) return;
    // The source presenter and the document are shared by the printers'
    // workers: one report at a time.
    std::lock_guard<std::mutex> lock(mutex_);
    RowData& data = rows_[row];
    if (result == 0 && origin_ == SendOrigin::kAddMedia) CountCustomMediaCreation(entry);
    // For this kind of addition the pair of base and new media is kept until PrinterDone, which
    // sends one import event for each.
    if (origin_ == SendOrigin::kAddMedia && document_.additionKind == 2)
        data.conversions.emplace_back(entry.baseMediaId, entry.mediaId);
    data.reports.push_back(BuildReport(*printers_[row], data, entry));
}

// Called with mutex_ held. A failed lookup is only logged, so the media's report is still made.
void SendRunReporter::CountCustomMediaCreation(const UpdateMediaEntry& entry)
{
    if (!services_.countUp) return;
    std::string key;
    CServerMediaPresenter* package = nullptr;
    if (!document_.GetAddPresenterKey(&key) || !document_.GetServerMediaPresenter(key, &package)) {
        Log(APP_LOG_ERROR, "failed to Get ServerMediaPresenter");
        return;
    }
    // The capability number goes in as a yes or no: 5 gives true, 6 gives false.
    for (const char* counter : CustomMediaCreationCounters(document_.additionKind, document_.thirdPrinterFlag,
                                                           document_.printerCapabilityNumber <= 5, *package,
                                                           entry.mediaId))
        services_.countUp(counter);
}

// Has to follow the row's last MediaSent. The data is moved out and the row erased, so the same
// row would start empty in another run. Without reports the update events are still requested,
// with an empty list.
void SendRunReporter::PrinterDone(unsigned row, uint32_t state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    RowData data = std::move(rows_[row]);
    rows_.erase(row);
    if (!data.conversions.empty() && row < printers_.size() && printers_[row] != nullptr) {
        std::string group;
        // The calibration group is asked for once and shared by the import events of this printer.
        // sendEvent has to be set, as it is called without the test that countUp gets.
        printers_[row]->GetCalibrationGroup(&group);
        for (const auto& [baseId, mediaId] : data.conversions) {
            services_.sendEvent(kEventImportMedia, {{kParamBaseMediaId, baseId},
                                                    {kParamMediaId, mediaId},
                                                    {kParamConversionFlag, document_.convertedAdd ? "True" : "False"},
                                                    {kParamConversionId, group}});
        }
    }
    SendUpdateMediaEvents(static_cast<int>(state), data.reports, services_);
}

// Uses no row data: a restore is reported as a single event with the media count and the final
// state as decimal text.
void SendRunReporter::RestoreDone(unsigned /*row*/, int32_t mediaCount, uint32_t state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    services_.sendEvent(kEventRestoreMedia,
                        {{kParamMediaNum, std::to_string(mediaCount)}, {kParamResult, std::to_string(state)}});
}

}  // namespace update_send
