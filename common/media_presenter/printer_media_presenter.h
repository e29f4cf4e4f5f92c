#pragma once

// The media presenter of one connected printer: a media presenter that also
// owns a connector bound to the same printer, the user's pending deletions
// and the lists a restore prepares and then sends.

#include <cstdint>
#include <string>
#include <vector>

#include "common/media_presenter/media_presenter.h"
#include "common/printer_access/printer_connector.h"
#include "common/printer_access/printer_media_queries.h"

// One media of a restore as the connector is handed it: references into the
// presenter's own restore lists.
struct RestoreEntry {
    const std::string* mediaKey = nullptr;
    const std::string* sendPopHeaderPath = nullptr;
    const std::string* archivePath = nullptr;
};

class CPrinterMediaPresenter : public CMediaPresenter, public CPrinterMediaQueries {
public:
    CPrinterMediaPresenter(const CPrinterDiscoverData& printer, std::string rootMediaFolder,
                           std::string printerMediaFolder, bool rollInputBinSupported, bool asfInputBinSupported,
                           platform::Clock& clock = platform::SystemClock());
    // A copy's restore entries refer to the copy's own lists.
    CPrinterMediaPresenter(const CPrinterMediaPresenter& other);
    CPrinterMediaPresenter& operator=(const CPrinterMediaPresenter& other);
    ~CPrinterMediaPresenter() override;

    const CPrinterConnector& GetConnector() const { return connector_; }
    const std::vector<std::string>& GetPendingDeletions() const { return pendingDeletions_; }
    void ClearPendingDeletions() { pendingDeletions_.clear(); }

    // ---- the restore's lists ----
    // Empties the three lists, the entries and the mask-set name.
    void ClearRestoreLists();
    void AppendRestoreItem(const std::string& mediaKey, const std::string& sendPopHeaderPath,
                           const std::string& archivePath);
    // One entry per listed media, in list order.
    void BuildRestoreEntries();
    const std::vector<RestoreEntry>& GetRestoreEntries() const { return restoreEntries_; }
    // The entries as the connector's media list.
    std::vector<MediaDataItem> RestoreItems() const;
    const std::string& GetMaskSetName() const { return maskSetName_; }
    void SetMaskSetName(const std::string& name) { maskSetName_ = name; }

protected:
    CMediaDataStore& Store() override { return CMediaPresenter::Store(); }
    CPrinterConnector& Connector() override { return connector_; }
    std::string MediaFolder() const override { return GetMediaFolder(); }
    std::string& UsbProductId() override { return UsbProductIdText(); }
    std::vector<std::string>& PendingDeletions() override { return pendingDeletions_; }
    bool ReadPopHeader(const std::string& path, CPopHeader* header) override;
    bool WritePopHeader(const std::string& path, const CPopHeader& header) override;
    bool ReadMiniPop(const std::string& archivePath, const std::string& mitMapPath, int32_t languageId,
                     CMiniPOP* miniPop) override;
    bool CheckTestPrintPaperSize(const std::string& paperSize) override;

private:
    // Points the entries at this object's lists, by position.
    void RebindRestoreEntries();

    CPrinterConnector connector_;
    std::vector<std::string> pendingDeletions_;
    std::vector<RestoreEntry> restoreEntries_;
    std::vector<std::string> restoreMediaKeys_;
    std::vector<std::string> restoreSendPopHeaderPaths_;
    std::vector<std::string> restoreArchivePaths_;
    std::string maskSetName_;
};
