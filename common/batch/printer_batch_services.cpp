#include "common/batch/printer_batch_services.h"

#include <filesystem>
#include <map>
#include <utility>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/app_log.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_data/printer_data_host.h"
#include "common/printer_data/printer_data_presenter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kUnavailable = 54;
constexpr int32_t kDefaultLanguage = 1;

uint32_t Unavailable(const char* operation)
{
    TVL_APP_LOG(APP_LOG_ERROR, kUnavailable, "not available in this build: %s", operation);
    return kUnavailable;
}

// ---- the printer media operations, called as the presenter declares them ----
// Each is a template so that a presenter without the operation compiles to
// the "not available" answer instead of failing the build.

template <class P>
constexpr bool kHasSendMedia = requires(P& p) { p.SendMedia(std::string(), true, 1, true); };
template <class P>
constexpr bool kHasBackupMedia = requires(P& p) { p.BackupMedia(std::string(), nullptr, nullptr, true, true); };
template <class P>
constexpr bool kHasRestoreMedia =
    requires(P& p) { p.RestoreMedia(std::string(), nullptr, 1, 0, std::string(), true); };
template <class P>
constexpr bool kHasDeleteMedia = requires(P& p) { p.DeleteMedia(std::string()); };
template <class P>
constexpr bool kHasUpdateEditMediaTable = requires(P& p) { p.UpdateEditMediaTable(10); };

template <class P>
uint32_t SendMediaOf(P& presenter, const std::string& path, bool maskSet, int language)
{
    // The batch lets a media replace a copy of a higher version on the
    // printer.
    if constexpr (kHasSendMedia<P>)
        return static_cast<uint32_t>(presenter.SendMedia(path, maskSet, language, true));
    else
        return Unavailable("SendMedia");
}

template <class P>
uint32_t BackupMediaOf(P& presenter, const std::string& path, bool keep)
{
    if constexpr (kHasBackupMedia<P>)
        return static_cast<uint32_t>(presenter.BackupMedia(path, nullptr, nullptr, true, keep));
    else
        return Unavailable("BackupMedia");
}

template <class P>
uint32_t RestoreMediaOf(P& presenter, const std::string& path, int language, int mode, const std::string& printerId,
                        bool deleteSource)
{
    if constexpr (kHasRestoreMedia<P>)
        return static_cast<uint32_t>(presenter.RestoreMedia(path, nullptr, language, mode, printerId, deleteSource));
    else
        return Unavailable("RestoreMedia");
}

template <class P>
uint32_t DeleteMediaOf(P& presenter, const std::string& id)
{
    if constexpr (kHasDeleteMedia<P>)
        return static_cast<uint32_t>(presenter.DeleteMedia(id));
    else
        return Unavailable("DeleteMedia");
}

template <class P>
uint32_t UpdateEditMediaTableOf(P& presenter, int language)
{
    if constexpr (kHasUpdateEditMediaTable<P>)
        return static_cast<uint32_t>(presenter.UpdateEditMediaTable(language));
    else
        return Unavailable("UpdateEditMediaTable");
}

// ---- presenters behind the seams ----

// What both kinds of presenter answer alike, over the presenter `P` that
// the adapter owns.
template <class P, class Interface>
class BatchPresenter : public Interface {
public:
    template <class... Args>
    explicit BatchPresenter(Args&&... args) : presenter_(std::forward<Args>(args)...)
    {
    }

    std::string GetModelName() const override { return presenter_.GetMediaFolder(); }
    CPopHeader GetPopHeader() const override { return presenter_.GetMediaDataStore().GetPopHeader(); }
    uint32_t ImportMediaFile(const std::string& path, int kind, int language, int* reportedKind) override
    {
        // The batch checks model and versions itself, after the import.
        const int32_t result = presenter_.ImportMediaFile(path, kind, language, {}, {}, {});
        if (reportedKind != nullptr) *reportedKind = presenter_.GetMediaSetKind();
        return static_cast<uint32_t>(result);
    }
    uint32_t GetMediaIDList(std::vector<std::string>* ids) override
    {
        return ids == nullptr ? kUnavailable : presenter_.GetMediaIDList(*ids);
    }
    uint32_t PullMiniPop(const std::string& id, CMiniPOP* out) override
    {
        return out == nullptr ? kUnavailable : presenter_.PullMiniPop(id, *out);
    }
    uint32_t GetMediaNamebyMediaID(const std::string& id, std::string* mitName, std::string* hmiName,
                                   int language) override
    {
        if (mitName == nullptr || hmiName == nullptr) return kUnavailable;
        return presenter_.GetMediaNamebyMediaID(id, *mitName, *hmiName, language);
    }

protected:
    P presenter_;
};

class BatchPrinterPresenter final : public BatchPresenter<CPrinterMediaPresenter, IBatchPrinterPresenter> {
public:
    using BatchPresenter::BatchPresenter;

    uint32_t GetCapability(int* kind) override { return presenter_.GetCapability(kind); }
    uint32_t ReceivePopHeaderFile() override { return presenter_.ReceivePopHeaderFile(); }
    uint32_t ReceiveMitMapFile() override
    {
        const uint32_t result = presenter_.ReceiveMitMapFile();
        // The received map is the one the printer's media are read with and
        // the one a package presenter is given.
        if (result == 0)
            presenter_.PutMitMapPath((fs::path(presenter_.GetMediaFolder()) / "mediaFile" / "mit_map.xml").string());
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
        return path == nullptr ? kUnavailable : presenter_.PullMitMapFilePath(*path);
    }
    uint32_t GetShowFlag(const std::string& id, bool* shown) override
    {
        return shown == nullptr ? kUnavailable : presenter_.GetShowFlag(id, *shown);
    }
    uint32_t CheckCantDeleteMedia(const std::string& id, bool* cantDelete) override
    {
        return cantDelete == nullptr ? kUnavailable : presenter_.CheckCantDeleteMedia(id, *cantDelete);
    }
    uint32_t GetExecutedCalibrationMediaList(const std::vector<std::string>& candidates, bool* found,
                                             std::vector<std::string>* calibrated) override
    {
        return presenter_.GetExecutedCalibrationMediaList(candidates, found, calibrated);
    }
    uint32_t DeleteMedia(const std::string& id) override { return DeleteMediaOf(presenter_, id); }
    uint32_t UpdateEditMediaTable(int kind) override { return UpdateEditMediaTableOf(presenter_, kind); }
    uint32_t BackupMedia(const std::string& path, bool keep) override { return BackupMediaOf(presenter_, path, keep); }
    uint32_t RestoreMedia(const std::string& path, int language, int mode, const std::string& printerId,
                          bool deleteSource) override
    {
        return RestoreMediaOf(presenter_, path, language, mode, printerId, deleteSource);
    }
    uint32_t SendMedia(const std::string& miniPopPath, bool specialCalibration, int language) override
    {
        return SendMediaOf(presenter_, miniPopPath, specialCalibration, language);
    }
};

// The media presenter of a package, with the re-read of one media that a
// special calibration media gets before it is sent.
class PackageMediaPresenter final : public CMediaPresenter {
public:
    using CMediaPresenter::CMediaPresenter;

    uint32_t ReadMediaFileDefault(const std::string& miniPopPath, const std::string& id)
    {
        if (miniPopPath.empty()) return kMediaResultEmptyPath;
        CMiniPOP miniPop(miniPopPath);
        if (const int32_t read = ReadMiniPOP(miniPopPath, GetMediaDataStore().GetMitMapPath(), miniPop,
                                             kDefaultLanguage);
            read != 0)
            return static_cast<uint32_t>(read);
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
        return ids == nullptr ? kUnavailable : presenter_.GetMediaIDByCategory(category, *ids);
    }
    uint32_t PullMitParam(const std::string& id, int param, std::string* value) override
    {
        if (value == nullptr) return kUnavailable;
        return presenter_.PullMitParam(id, static_cast<CMitData::MitParamId>(param), *value);
    }
    bool IsSpecialCalibrationMedia(const std::string& id) override { return presenter_.IsSpecialCalibrationMedia(id); }
    uint32_t ReadMediaFileDefault(const std::string& miniPopPath, const std::string& id) override
    {
        return presenter_.ReadMediaFileDefault(miniPopPath, id);
    }
};

// ---- the batch's document and services ----

// The document of a batch run: what a capability read leaves for the
// program, and the printer data of the run.
class BatchDocument final : public ICapabilityDocument {
public:
    void SetCalibrationTargetSupport(bool supported) override { calibrationTarget_ = supported; }
    void SetMarkerCount(int count) override { markerCount_ = count; }
    void SetHeadHeightLabels(const std::map<int32_t, std::string>& labels) override { headHeightLabels_ = labels; }
    void SetPrinterDataPresenter(const CPrinterDataPresenter& data) { printerData_ = data; }

private:
    bool calibrationTarget_ = false;
    int markerCount_ = 0;
    std::map<int32_t, std::string> headHeightLabels_;
    CPrinterDataPresenter printerData_;
};

class PrinterBatchServices final : public IBatchMediaServices {
public:
    PrinterBatchServices() { SetTVLDocument(&document_); }
    ~PrinterBatchServices() override
    {
        if (GetTVLDocument() == &document_) SetTVLDocument(nullptr);
    }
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
    uint32_t GetPrinterCapabilityData(const CPrinterDiscoverData& printer) override
    {
        printerData_ = CPrinterDataPresenter();
        const int result = printerData_.GetPrinterCapabilityData(printer);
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
    bool ConvertMediaData(IBatchPrinterPresenter&, IBatchPackagePresenter&, IBatchPackagePresenter&,
                          const std::string&, int, bool, bool, int) override
    {
        return Unavailable("ConvertMediaData") == 0;
    }
    uint32_t ReadPopHeader(const std::string& path, CPopHeader* header) override
    {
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
    BatchDocument document_;
    CPrinterDataPresenter printerData_;
};

}  // namespace

std::unique_ptr<IBatchMediaServices> MakePrinterBatchServices()
{
    return std::make_unique<PrinterBatchServices>();
}

std::vector<std::string> MissingPrinterMediaOperations()
{
    std::vector<std::string> missing;
    if (!kHasSendMedia<CPrinterMediaPresenter>) missing.push_back("SendMedia");
    if (!kHasBackupMedia<CPrinterMediaPresenter>) missing.push_back("BackupMedia");
    if (!kHasRestoreMedia<CPrinterMediaPresenter>) missing.push_back("RestoreMedia");
    if (!kHasDeleteMedia<CPrinterMediaPresenter>) missing.push_back("DeleteMedia");
    if (!kHasUpdateEditMediaTable<CPrinterMediaPresenter>) missing.push_back("UpdateEditMediaTable");
    return missing;
}
