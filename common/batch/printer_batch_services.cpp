#include "common/batch/printer_batch_services.h"

#include <cstdio>

#include "common/foundation/app_log.h"
#include "common/printer_access/printer_media_queries.h"
#include "common/media_files/media_file_parser.h"

namespace {

constexpr uint32_t kUnavailable = 54;

uint32_t Unavailable(const char* operation)
{
    TVL_APP_LOG(APP_LOG_ERROR, kUnavailable, "not available in this build: %s", operation);
    return kUnavailable;
}

class BatchMediaPresenterBase : public virtual IBatchMediaPresenter {
public:
    explicit BatchMediaPresenterBase(std::string modelFolder) : modelFolder_(std::move(modelFolder)) {}

    std::string GetModelName() const override { return modelFolder_; }
    CPopHeader GetPopHeader() const override { return store_.GetPopHeader(); }
    uint32_t ImportMediaFile(const std::string&, int, int, int*) override { return Unavailable("ImportMediaFile"); }
    uint32_t GetMediaIDList(std::vector<std::string>* ids) override
    {
        if (ids == nullptr) return kUnavailable;
        *ids = store_.GetPopHeader().GetMediaOrder();
        return 0;
    }
    uint32_t PullMiniPop(const std::string&, CMiniPOP*) override { return Unavailable("PullMiniPop"); }
    uint32_t GetMediaNamebyMediaID(const std::string&, std::string*, std::string*, int) override
    {
        return Unavailable("GetMediaNamebyMediaID");
    }

protected:
    std::string modelFolder_;
    CMediaDataStore store_;
};

class BatchPrinterPresenter final : public BatchMediaPresenterBase,
                                    public IBatchPrinterPresenter,
                                    private CPrinterMediaQueries {
public:
    BatchPrinterPresenter(const CPrinterDiscoverData& printer, std::string modelFolder)
        : BatchMediaPresenterBase(std::move(modelFolder)), connector_(printer)
    {
    }

    uint32_t GetCapability(int* kind) override { return CPrinterMediaQueries::GetCapability(kind); }
    uint32_t ReceivePopHeaderFile() override { return CPrinterMediaQueries::ReceivePopHeaderFile(); }
    uint32_t ReceiveMitMapFile() override { return CPrinterMediaQueries::ReceiveMitMapFile(); }
    uint32_t ReceiveMiniPopFile(const std::string&, int) override { return Unavailable("ReceiveMiniPopFile"); }
    uint32_t GetPrinterId(std::string* id) override { return CPrinterMediaQueries::GetPrinterId(id); }
    uint32_t GetCalibrationGroup(std::string* group) override
    {
        return CPrinterMediaQueries::GetCalibrationGroup(group);
    }
    uint32_t PullMitMapFilePath(std::string*) override { return Unavailable("PullMitMapFilePath"); }
    uint32_t GetShowFlag(const std::string& id, bool* shown) override
    {
        if (shown == nullptr) return kUnavailable;
        const auto& flags = store_.GetPopHeader().GetHiddenFlags();
        const auto flag = flags.find(id);
        *shown = flag != flags.end() && flag->second == CPopHeader::kShown;
        return 0;
    }
    uint32_t CheckCantDeleteMedia(const std::string&, bool*) override { return Unavailable("CheckCantDeleteMedia"); }
    uint32_t GetExecutedCalibrationMediaList(const std::vector<std::string>&, bool*, std::vector<std::string>*) override
    {
        return Unavailable("GetExecutedCalibrationMediaList");
    }
    uint32_t DeleteMedia(const std::string&) override { return Unavailable("DeleteMedia"); }
    uint32_t UpdateEditMediaTable(int) override { return Unavailable("UpdateEditMediaTable"); }
    uint32_t BackupMedia(const std::string&, bool) override { return Unavailable("BackupMedia"); }
    uint32_t RestoreMedia(const std::string&, int, int, const std::string&, bool) override
    {
        return Unavailable("RestoreMedia");
    }
    uint32_t SendMedia(const std::string&, bool, int) override { return Unavailable("SendMedia"); }

private:
    CMediaDataStore& Store() override { return store_; }
    CPrinterConnector& Connector() override { return connector_; }
    std::string MediaFolder() const override { return modelFolder_; }
    std::string& UsbProductId() override { return usbProductId_; }
    std::vector<std::string>& PendingDeletions() override { return pendingDeletions_; }
    bool ReadPopHeader(const std::string& path, CPopHeader* header) override
    {
        return ::ReadPopHeader(*header, path) == 0;
    }
    bool WritePopHeader(const std::string&, const CPopHeader&) override { return Unavailable("WritePopHeader") == 0; }
    bool ReadMiniPop(const std::string&, const std::string&, int32_t, CMiniPOP*) override
    {
        return Unavailable("ReadMiniPop") == 0;
    }
    bool CheckTestPrintPaperSize(const std::string&) override { return false; }

    CPrinterConnector connector_;
    std::string usbProductId_;
    std::vector<std::string> pendingDeletions_;
};

class BatchPackagePresenter final : public BatchMediaPresenterBase, public IBatchPackagePresenter {
public:
    using BatchMediaPresenterBase::BatchMediaPresenterBase;

    uint32_t PutMitMapPath(const std::string&) override { return Unavailable("PutMitMapPath"); }
    uint32_t CompareUsbProductId(const std::string&) override { return Unavailable("CompareUsbProductId"); }
    uint32_t ComparePrinterKey(const std::string&) override { return Unavailable("ComparePrinterKey"); }
    uint32_t GetMediaIDByCategory(const std::string&, std::vector<std::string>*) override
    {
        return Unavailable("GetMediaIDByCategory");
    }
    uint32_t PullMitParam(const std::string&, int, std::string*) override { return Unavailable("PullMitParam"); }
    bool IsSpecialCalibrationMedia(const std::string&) override { return false; }
    uint32_t ReadMediaFileDefault(const std::string&, const std::string&) override
    {
        return Unavailable("ReadMediaFileDefault");
    }
};

class PrinterBatchServices final : public IBatchMediaServices {
public:
    std::unique_ptr<IBatchPrinterPresenter> MakePrinterPresenter(const CPrinterDiscoverData& printer,
                                                                 const std::string&, const std::string& modelFolder,
                                                                 bool, bool) override
    {
        return std::make_unique<BatchPrinterPresenter>(printer, modelFolder);
    }
    std::unique_ptr<IBatchPackagePresenter> MakePackagePresenter(const CPrinterDiscoverData&, const std::string&,
                                                                 const std::string& modelFolder, bool,
                                                                 bool) override
    {
        return std::make_unique<BatchPackagePresenter>(modelFolder);
    }
    uint32_t GetPrinterCapabilityData(const CPrinterDiscoverData&) override
    {
        return Unavailable("GetPrinterCapabilityData");
    }
    uint32_t CheckRollInputbinSupport(bool*) override { return Unavailable("CheckRollInputbinSupport"); }
    uint32_t CheckSupportAsfInputbinFromPhysical(bool*) override
    {
        return Unavailable("CheckSupportAsfInputbinFromPhysical");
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
};

}  // namespace

std::unique_ptr<IBatchMediaServices> MakePrinterBatchServices()
{
    return std::make_unique<PrinterBatchServices>();
}
