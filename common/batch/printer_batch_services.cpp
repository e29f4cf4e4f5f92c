/*
 * Puts the batch operations in front of the program's presenters. A templated adapter owns one
 * presenter and answers the batch interface by forwarding calls to it, refusing some null output
 * pointers itself and announcing several longer steps as progress. The printer adapter also
 * remembers whether the header and map it received are still current, so that the first send can
 * start from them; whatever may change the printer clears that memory. The services object makes
 * the adapters and keeps one set of printer data, which GetPrinterCapabilityData has to fill
 * before the input bin questions and the media conversion can use it.
 */
#include "common/batch/printer_batch_services.h"

#include <filesystem>
#include <map>
#include <utility>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/batch/batch_run.h"
#include "common/custom_media/custom_media_conversion.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_data/printer_data_host.h"
#include "common/printer_data/printer_data_presenter.h"

namespace fs = std::filesystem;

namespace {

// The answer for a null output pointer and for an operation refused through Unavailable; callers
// test results against 0, so it reads as a failure.
constexpr uint32_t kFailure = 54;
constexpr int32_t kDefaultLanguage = 1;

// Logs the refused operation and hands back the failure code, so that a caller can refuse and log
// in one return statement.
uint32_t Unavailable(const char* operation)
{
    TVL_APP_LOG(APP_LOG_ERROR, kFailure, "not available in this build: %s", operation);
    return kFailure;
}

// ---- presenters behind the seams ----

// What both kinds of presenter answer alike, over the presenter `P` that
// the adapter owns.
template <class P, class Interface>
class BatchPresenter : public Interface {
public:
    // Forwards the arguments unchanged, so the presenter is built in place inside the adapter from
    // the same five values the Make methods of the services receive.
    template <class... Args>
    explicit BatchPresenter(Args&&... args) : presenter_(std::forward<Args>(args)...)
    {
    }

    std::string GetModelName() const override { return presenter_.GetMediaFolder(); }
    // Returns a copy of the header as it is at this moment. A caller that receives or settles with
    // the printer afterwards has to ask again, as BusinessRestore does after SettleWithPrinter.
    CPopHeader GetPopHeader() const override { return presenter_.GetMediaDataStore().GetPopHeader(); }
    uint32_t ImportMediaFile(const std::string& path, int kind, int language, int* reportedKind) override
    {
        BatchProgressStep(kind == kImportBackup ? "reading the backup" : "reading the package");
        // The batch checks model and versions itself, after the import.
        const int32_t result = presenter_.ImportMediaFile(path, kind, language, {}, {}, {});
        // Filled in whether or not the import succeeded, so the result has to be checked before
        // the kind is used. Null means that the caller does not need the kind, as in
        // BusinessBackup.
        if (reportedKind != nullptr) *reportedKind = presenter_.GetMediaSetKind();
        return static_cast<uint32_t>(result);
    }
    uint32_t GetMediaIDList(std::vector<std::string>* ids) override
    {
        return ids == nullptr ? kFailure : presenter_.GetMediaIDList(*ids);
    }
    uint32_t PullMiniPop(const std::string& id, CMiniPOP* out) override
    {
        return out == nullptr ? kFailure : presenter_.PullMiniPop(id, *out);
    }
    uint32_t GetMediaNamebyMediaID(const std::string& id, std::string* mitName, std::string* hmiName,
                                   int language) override
    {
        // Both names are required: the presenter takes references, so neither pointer may be null
        // when it is followed.
        if (mitName == nullptr || hmiName == nullptr) return kFailure;
        return presenter_.GetMediaNamebyMediaID(id, *mitName, *hmiName, language);
    }

    // The presenter itself, for the engines that work on presenters, not on
    // the batch's seams.
    P& Presenter() { return presenter_; }

protected:
    P presenter_;
};

// Beyond forwarding, this adapter sets the presenter's options for a batch run just before the
// call they matter to, and keeps the two marks that decide whether a send may reuse the received
// tables.
class BatchPrinterPresenter final : public BatchPresenter<CPrinterMediaPresenter, IBatchPrinterPresenter> {
public:
    using BatchPresenter::BatchPresenter;

    uint32_t GetCapability(int* kind) override
    {
        BatchProgressStep("asking the printer");
        return presenter_.GetCapability(kind);
    }
    uint32_t ReceivePopHeaderFile() override
    {
        BatchProgressStep("reading the printer's media table");
        const uint32_t result = presenter_.ReceivePopHeaderFile();
        // Set from the result and not just switched on, so a failed second reception also
        // withdraws the mark of an earlier successful one.
        headerReceived_ = result == 0;
        return result;
    }
    // Has to run before media of the printer are read, because on success it points the presenter
    // at the received map. A failed reception leaves the former path in place and clears the mark.
    uint32_t ReceiveMitMapFile() override
    {
        const uint32_t result = presenter_.ReceiveMitMapFile();
        // The received map is the one the printer's media are read with and
        // the one a package presenter is given.
        if (result == 0)
            presenter_.PutMitMapPath((fs::path(presenter_.GetMediaFolder()) / "mediaFile" / "mit_map.xml").string());
        mapReceived_ = result == 0;
        return result;
    }
    uint32_t ReceiveMiniPopFile(const std::string& id, int language) override
    {
        return presenter_.ReceiveMiniPopFile(id, language);
    }
    uint32_t GetPrinterId(std::string* id) override { return presenter_.GetPrinterId(id); }
    uint32_t GetCalibrationGroup(std::string* group) override { return presenter_.GetCalibrationGroup(group); }
    uint32_t PullMitMapFilePath(std::string* path) override
    {
        return path == nullptr ? kFailure : presenter_.PullMitMapFilePath(*path);
    }
    uint32_t GetShowFlag(const std::string& id, bool* shown) override
    {
        return shown == nullptr ? kFailure : presenter_.GetShowFlag(id, *shown);
    }
    uint32_t CheckCantDeleteMedia(const std::string& id, bool* cantDelete) override
    {
        return cantDelete == nullptr ? kFailure : presenter_.CheckCantDeleteMedia(id, *cantDelete);
    }
    uint32_t GetExecutedCalibrationMediaList(const std::vector<std::string>& candidates, bool* found,
                                             std::vector<std::string>* calibrated) override
    {
        return presenter_.GetExecutedCalibrationMediaList(candidates, found, calibrated);
    }
    uint32_t DeleteMedia(const std::string& id) override
    {
        // Called before the operation and not after a success: a call that fails half-way may
        // already have changed something, and the tables must then count as outdated too.
        Changed();
        return static_cast<uint32_t>(presenter_.DeleteMedia(id));
    }
    uint32_t UpdateEditMediaTable(int language) override
    {
        Changed();
        BatchProgressStep("sending the media table");
        return static_cast<uint32_t>(presenter_.UpdateEditMediaTable(language));
    }
    uint32_t BackupMedia(const std::string& path, bool keep) override
    {
        BatchProgressStep("receiving the printer's media");
        // The progress callback is installed for this backup alone and taken out again below, so
        // later calls on the same presenter do not report media counts through it.
        presenter_.SetMediaProgress(&BatchProgressCount);
        // A cancelled run ends the backup before its next media.
        const int32_t result = presenter_.BackupMedia(path, nullptr, &BatchCancelFlag(), true, keep);
        presenter_.SetMediaProgress({});
        return static_cast<uint32_t>(result);
    }
    // Relies on ReceivePopHeaderFile having succeeded on this presenter, since the presenter is
    // told to take the header it already holds instead of receiving it again.
    uint32_t RestoreMedia(const std::string& path, int language, int mode, const std::string& printerId,
                          bool deleteSource) override
    {
        Changed();
        BatchProgressStep("restoring the backup's media");
        // The result log names each restored media; nothing else reads them.
        presenter_.SetRestoreReadsNamesOnly(true);
        // The run received the printer's header just before, for its id.
        presenter_.SetRestoreTakesReceivedHeader(true);
        return static_cast<uint32_t>(presenter_.RestoreMedia(path, nullptr, language, mode, printerId, deleteSource));
    }
    uint32_t SendMedia(const std::string& miniPopPath, bool specialCalibration, int language) override
    {
        // The batch lets a media replace a copy of a higher version on the
        // printer. Its sends follow one another within one short run: the
        // printer's firmware tables are received once for all of them.
        presenter_.KeepFirmwareTablesForRun(true);
        // The first send starts from the header and map received at the
        // run's start, when nothing went to the printer since.
        if (headerReceived_ && mapReceived_) presenter_.TakeReceivedTablesForRun();
        // Must stay below the test of the two marks, because it clears them. With header and map
        // received, the first send finds both marks true and takes the tables; a second send finds
        // them false and skips that step.
        Changed();
        // The batch read each media whole from its package before sending.
        presenter_.SetSendReadsNamesOnly(true);
        return static_cast<uint32_t>(presenter_.SendMedia(miniPopPath, specialCalibration, language, true));
    }
    uint32_t SettleWithPrinter() override { return static_cast<uint32_t>(presenter_.SettleWithPrinter()); }
    std::string SentChecksum(const std::string& id) const override { return presenter_.SentChecksum(id); }
    std::vector<std::string> RestoredMediaIds() const override { return presenter_.RestoredMediaIds(); }

private:
    // What went to the printer makes the header and map received before
    // no longer the printer's own.
    void Changed() { headerReceived_ = mapReceived_ = false; }

    // Both marks must be true before a send takes the received tables: a header without its map,
    // or the reverse, is not enough.
    bool headerReceived_ = false;
    bool mapReceived_ = false;
};

// The media presenter of a package, with the re-read of one media that a
// special calibration media gets before it is sent.
class PackageMediaPresenter final : public CMediaPresenter {
public:
    using CMediaPresenter::CMediaPresenter;

    // Replaces one stored media by what its file holds when read in the default language. The file
    // is read into a local object first, so a failed read returns its code and leaves the stored
    // media as it was.
    uint32_t ReadMediaFileDefault(const std::string& miniPopPath, const std::string& id)
    {
        if (miniPopPath.empty()) return kMediaResultEmptyPath;
        CMiniPOP miniPop(miniPopPath);
        if (const int32_t read = ReadMiniPOP(miniPopPath, GetMediaDataStore().GetMitMapPath(), miniPop,
                                             kDefaultLanguage);
            read != 0)
            return static_cast<uint32_t>(read);
        // The old entry goes before the new one is added under the same id. From here on a refused
        // add leaves the store without this media, reported as kMediaResultNoName.
        Store().RemoveMiniPOP(id);
        return Store().AddMiniPOP(id, miniPop) ? kMediaResultOk : kMediaResultNoName;
    }
};

class BatchPackagePresenter final : public BatchPresenter<PackageMediaPresenter, IBatchPackagePresenter> {
public:
    using BatchPresenter::BatchPresenter;

    uint32_t PutMitMapPath(const std::string& path) override { return presenter_.PutMitMapPath(path); }
    uint32_t CompareUsbProductId(const std::string& printerId) override
    {
        return presenter_.CompareUsbProductId(printerId);
    }
    uint32_t ComparePrinterKey(const std::string& group) override
    {
        return presenter_.CompareCalibrationLinkGroup(group);
    }
    uint32_t GetMediaIDByCategory(const std::string& category, std::vector<std::string>* ids) override
    {
        return ids == nullptr ? kFailure : presenter_.GetMediaIDByCategory(category, *ids);
    }
    uint32_t PullMitParam(const std::string& id, int param, std::string* value) override
    {
        // The parameter crosses the batch interface as a plain int and is cast below without a
        // range check, so the caller has to pass the number of a MitParamId value.
        if (value == nullptr) return kFailure;
        return presenter_.PullMitParam(id, static_cast<CMitData::MitParamId>(param), *value);
    }
    bool IsSpecialCalibrationMedia(const std::string& id) override { return presenter_.IsSpecialCalibrationMedia(id); }
    uint32_t ReadMediaFileDefault(const std::string& miniPopPath, const std::string& id) override
    {
        return presenter_.ReadMediaFileDefault(miniPopPath, id);
    }
};

// ---- the batch's services ----

class PrinterBatchServices final : public IBatchMediaServices {
public:
    // Keeps a reference, so the document must outlive the services object.
    explicit PrinterBatchServices(CTVLDoc& document) : document_(document) {}
    PrinterBatchServices(const PrinterBatchServices&) = delete;
    PrinterBatchServices& operator=(const PrinterBatchServices&) = delete;

    std::unique_ptr<IBatchPrinterPresenter> MakePrinterPresenter(const CPrinterDiscoverData& printer,
                                                                 const std::string& workFolder,
                                                                 const std::string& modelFolder, bool roll,
                                                                 bool asf) override
    {
        return std::make_unique<BatchPrinterPresenter>(printer, workFolder, modelFolder, roll, asf);
    }
    std::unique_ptr<IBatchPackagePresenter> MakePackagePresenter(const CPrinterDiscoverData& printer,
                                                                 const std::string& workFolder,
                                                                 const std::string& modelFolder, bool roll,
                                                                 bool asf) override
    {
        return std::make_unique<BatchPackagePresenter>(printer, workFolder, modelFolder, roll, asf);
    }
    // Reads one printer's capabilities into printerData_, the object that
    // CheckRollInputbinSupport, CheckSupportAsfInputbinFromPhysical and ConvertMediaData work from
    // afterwards.
    uint32_t GetPrinterCapabilityData(const CPrinterDiscoverData& printer) override
    {
        BatchProgressStep("reading the printer's capabilities");
        // Starts from a fresh object, so nothing read from an earlier printer is left when this
        // read fails or fills in less.
        printerData_ = CPrinterDataPresenter();
        const int result = printerData_.GetPrinterCapabilityData(printer);
        // The document is given the data on success alone; after a failure it keeps what it had,
        // while printerData_ has already been replaced.
        if (result == kPrinterDataOk) document_.SetPrinterDataPresenter(printerData_);
        return static_cast<uint32_t>(result);
    }
    uint32_t CheckRollInputbinSupport(bool* roll) override
    {
        return static_cast<uint32_t>(printerData_.CheckRollInputbinSupport(roll));
    }
    uint32_t CheckSupportAsfInputbinFromPhysical(bool* asf) override
    {
        return static_cast<uint32_t>(printerData_.CheckSupportAsfInputbinFromPhysical(asf));
    }
    bool ConvertMediaData(IBatchPrinterPresenter& printer, IBatchPackagePresenter& package,
                          IBatchPackagePresenter& conversion, const std::string& id, int language, bool roll, bool asf,
                          int serviceKind) override
    {
        // Only this build's presenters can be converted on: the engine reads
        // and writes their media sets directly.
        auto* master = dynamic_cast<BatchPrinterPresenter*>(&printer);
        auto* source = dynamic_cast<BatchPackagePresenter*>(&package);
        auto* target = dynamic_cast<BatchPackagePresenter*>(&conversion);
        // A presenter of another class makes its cast null. Unavailable then logs the operation
        // and returns 54, and 54 == 0 is false, which is this method's answer for a failed
        // conversion.
        if (master == nullptr || source == nullptr || target == nullptr) return Unavailable("ConvertMediaData") == 0;
        // The leading :: picks the free function, since the plain name would find this method. The
        // argument order differs too: the engine takes the package first and the printer second,
        // the method the other way round.
        return ::ConvertMediaData(source->Presenter(), master->Presenter(), target->Presenter(), id, language, roll,
                                  asf, serviceKind, printerData_);
    }
    uint32_t ReadPopHeader(const std::string& path, CPopHeader* header) override
    {
        // A non-zero code, so that a caller such as BusinessChecksum, which compares with 0,
        // treats a missing header object as a failed read.
        if (header == nullptr) return 7;
        return static_cast<uint32_t>(::ReadPopHeader(*header, path));
    }
    void CountUp(const std::string& counter) override { CAlmAdmin::GetInstance().CountUp(counter.c_str()); }
    void SetAnalyticsFunction(int function) override { CTVLGaManagementLib::GetInstance().SetFunction(&function); }
    void SetSelectedPrinter(const std::string& printer) override
    {
        CTVLGaManagementLib::GetInstance().SetSelectedPrinter(printer);
    }

private:
    CTVLDoc& document_;
    CPrinterDataPresenter printerData_;
};

}  // namespace

std::unique_ptr<IBatchMediaServices> MakePrinterBatchServices(CTVLDoc& document)
{
    return std::make_unique<PrinterBatchServices>(document);
}
