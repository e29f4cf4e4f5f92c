#pragma once

// What the batch operations need of the media presenters and of the rest of
// the program. The operations are written against these interfaces only, so
// the printer media presenters plug in behind them and tests run the
// operations against fakes. Results are the presenters' codes (0 success).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/model/mini_pop.h"
#include "common/model/pop_header.h"
#include "common/printer_access/printer_discover_data.h"

// Package kinds of ImportMediaFile.
inline constexpr int kImportMediaPackage = 2;
inline constexpr int kImportConversionPackage = 3;
inline constexpr int kImportBackup = 4;

// What a printer presenter and a package presenter both offer.
class IBatchMediaPresenter {
public:
    virtual ~IBatchMediaPresenter() = default;

    // The presenter's model folder.
    virtual std::string GetModelName() const = 0;
    // A copy of its current database header.
    virtual CPopHeader GetPopHeader() const = 0;
    // Unpacks a package (2), conversion package (3) or backup (4) into the
    // model folder and loads it; `reportedKind` (may be null) gets the kind
    // the file turned out to be.
    virtual uint32_t ImportMediaFile(const std::string& path, int kind, int language, int* reportedKind) = 0;
    virtual uint32_t GetMediaIDList(std::vector<std::string>* ids) = 0;
    virtual uint32_t PullMiniPop(const std::string& id, CMiniPOP* out) = 0;
    // The media's name from its MIT data and from its HMI data.
    virtual uint32_t GetMediaNamebyMediaID(const std::string& id, std::string* mitName, std::string* hmiName,
                                           int language) = 0;
};

// The printer media presenter of the named printer.
class IBatchPrinterPresenter : public virtual IBatchMediaPresenter {
public:
    // 0 when the query ran; `kind` stays 185 for a printer without the media
    // service.
    virtual uint32_t GetCapability(int* kind) = 0;
    virtual uint32_t ReceivePopHeaderFile() = 0;
    virtual uint32_t ReceiveMitMapFile() = 0;
    virtual uint32_t ReceiveMiniPopFile(const std::string& id, int language) = 0;
    // The product id of the header, "%04lX".
    virtual uint32_t GetPrinterId(std::string* id) = 0;
    virtual uint32_t GetCalibrationGroup(std::string* group) = 0;
    virtual uint32_t PullMitMapFilePath(std::string* path) = 0;
    // Whether the media's hidden flag is 0.
    virtual uint32_t GetShowFlag(const std::string& id, bool* shown) = 0;
    // Whether the media's data forbid deleting it.
    virtual uint32_t CheckCantDeleteMedia(const std::string& id, bool* cantDelete) = 0;
    // Candidates on which the printer executed a calibration (the first
    // such, in candidate order, at least); `found` false when the printer
    // keeps no such history or none was calibrated.
    virtual uint32_t GetExecutedCalibrationMediaList(const std::vector<std::string>& candidates, bool* found,
                                                     std::vector<std::string>* calibrated) = 0;
    virtual uint32_t DeleteMedia(const std::string& id) = 0;
    // Sends the edited table; the media names are written for the language
    // (10: every language).
    virtual uint32_t UpdateEditMediaTable(int language) = 0;
    // The printer's whole media set into a backup file; with `keep` the
    // received header and media become the presenter's, their names read in
    // English (kBackupNameLanguage).
    virtual uint32_t BackupMedia(const std::string& path, bool keep) = 0;
    virtual uint32_t RestoreMedia(const std::string& path, int language, int mode, const std::string& printerId,
                                  bool deleteSource) = 0;
    virtual uint32_t SendMedia(const std::string& miniPopPath, bool specialCalibration, int language) = 0;

    // Reads the printer's header once more and makes it the presenter's
    // header: a step the printer took although its confirmation was lost
    // counts from then on. 0, or a failure: what the printer holds is then
    // not known.
    virtual uint32_t SettleWithPrinter() = 0;
    // The checksum text the presenter's latest send or restore gave the
    // media in the header it sent; empty when it sent none. A printer whose
    // header lists the media with it holds the media as sent.
    virtual std::string SentChecksum(const std::string& id) const = 0;
    // The backup's media that the latest restore prepared, in the backup's
    // order; empty when it prepared none.
    virtual std::vector<std::string> RestoredMediaIds() const = 0;
};

// The language of the media names a kept backup leaves in the presenter.
inline constexpr int kBackupNameLanguage = 1;

// A presenter of a media package (or of the conversion package).
class IBatchPackagePresenter : public virtual IBatchMediaPresenter {
public:
    virtual uint32_t PutMitMapPath(const std::string& path) = 0;
    // 0 when the package's USB product id / calibration group equals the text.
    virtual uint32_t CompareUsbProductId(const std::string& printerId) = 0;
    virtual uint32_t ComparePrinterKey(const std::string& group) = 0;
    virtual uint32_t GetMediaIDByCategory(const std::string& category, std::vector<std::string>* ids) = 0;
    virtual uint32_t PullMitParam(const std::string& id, int param, std::string* value) = 0;
    virtual bool IsSpecialCalibrationMedia(const std::string& id) = 0;
    virtual uint32_t ReadMediaFileDefault(const std::string& miniPopPath, const std::string& id) = 0;
};

// The program around the presenters: it makes them, keeps the printer's
// data for the run, converts custom media and reads POP header files.
class IBatchMediaServices {
public:
    virtual ~IBatchMediaServices() = default;

    virtual std::unique_ptr<IBatchPrinterPresenter> MakePrinterPresenter(const CPrinterDiscoverData& printer,
                                                                         const std::string& workFolder,
                                                                         const std::string& modelFolder, bool roll,
                                                                         bool asf) = 0;
    virtual std::unique_ptr<IBatchPackagePresenter> MakePackagePresenter(const CPrinterDiscoverData& printer,
                                                                         const std::string& workFolder,
                                                                         const std::string& modelFolder, bool roll,
                                                                         bool asf) = 0;

    // The printer's capabilities, kept for the rest of the run; then its
    // input bins from them.
    virtual uint32_t GetPrinterCapabilityData(const CPrinterDiscoverData& printer) = 0;
    virtual uint32_t CheckRollInputbinSupport(bool* roll) = 0;
    virtual uint32_t CheckSupportAsfInputbinFromPhysical(bool* asf) = 0;

    // Builds, in the conversion presenter, the custom media `id` of the
    // package on its base media.
    virtual bool ConvertMediaData(IBatchPrinterPresenter& printer, IBatchPackagePresenter& package,
                                  IBatchPackagePresenter& conversion, const std::string& id, int language, bool roll,
                                  bool asf, int serviceKind) = 0;

    // Reads a POP header file; 0 or a failure code.
    virtual uint32_t ReadPopHeader(const std::string& path, CPopHeader* header) = 0;

    // Analytics and usage counts of the operations; nothing by default.
    virtual void CountUp(const std::string& /*counter*/) {}
    virtual void SetAnalyticsFunction(int /*function*/) {}
    virtual void SetSelectedPrinter(const std::string& /*printer*/) {}
};
