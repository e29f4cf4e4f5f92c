#pragma once

// Shared by the presenter's operations that fetch a printer's whole media
// set (receive, backup, export); not part of its interface.

#include <atomic>
#include <cstdint>
#include <string>

#include "common/media_presenter/media_presenter.h"
#include "common/printer_access/printer_connector.h"
#include "src/shared/printer_open_jobs.h"

namespace media_transfer {

// The POP header, MIT map and working sub-folders of a media transfer.
inline constexpr const char* kBackupFolderName = "backup";
inline constexpr const char* kExportFolderName = "export";
inline constexpr const char* kCustomFolderName = "custom";

// For as long as an operation runs, its cancel flag (when given) also ends
// the printer exchange under way, so that a silent printer does not keep
// the operation waiting for the exchange's time-outs.
class ScopedStopFlag {
public:
    ScopedStopFlag(CPrinterConnector& connector, const std::atomic<bool>* cancel)
        : connector_(connector), kept_(connector.GetStopFlag())
    {
        if (cancel != nullptr) connector_.SetStopFlag(cancel);
    }
    ~ScopedStopFlag() { connector_.SetStopFlag(kept_); }
    ScopedStopFlag(const ScopedStopFlag&) = delete;
    ScopedStopFlag& operator=(const ScopedStopFlag&) = delete;

private:
    CPrinterConnector& connector_;
    const std::atomic<bool>* kept_;
};

// For as long as a run of media jobs lasts, the printer's open jobs that
// its first start listed stand for the later starts too, while each job
// before them closes cleanly (printer_open_jobs.h).
class ScopedOpenJobs {
public:
    explicit ScopedOpenJobs(CPrinterConnector& connector) : connector_(connector), kept_(connector.GetOpenJobs())
    {
        connector_.SetOpenJobs(&jobs_);
    }
    ~ScopedOpenJobs() { connector_.SetOpenJobs(kept_); }
    ScopedOpenJobs(const ScopedOpenJobs&) = delete;
    ScopedOpenJobs& operator=(const ScopedOpenJobs&) = delete;

private:
    CPrinterConnector& connector_;
    PrinterOpenJobs* kept_;
    PrinterOpenJobs jobs_;
};

// As CMediaPresenter::ReadMiniPopNames, but without expanding the archive
// into the media folder: its type and its MIT and HMN members are read
// from the archive's bytes. The media records the paths its files would
// have below `mediaFolder`, though none lies there: for a store that only
// lists the media by name. 0, 2, 7 or 11.
int32_t ReadMiniPopNamesInPlace(const std::string& archivePath, const std::string& mediaFolder,
                                const std::string& mitMapPath, CMiniPOP& miniPop, int32_t languageId);

// The name of the key's MiniPOP archive ("miniPOP_" + short key + ".tar"):
// 0; 7 when the key with ".tar" would not fit a 260-character name, lacks
// the key prefix or would make anything but one plain file name.
uint32_t ArchiveNameOf(const std::string& mediaKey, std::string& name);

// A USB product id as at least four upper-case hexadecimal digits.
std::string ProductIdText(int32_t productId);

// A version text the printer sends as a decimal number (leading zeros
// allowed); false for anything else.
bool DecimalVersion(const std::string& text, uint32_t& out);

// One of the two models whose backups store the special calibration media
// converted.
bool IsConvertedCalibrationModel(const std::string& productId);
// A calibration media that the two models of the repaired backups need
// converted: the printer's product id is one of them and the media's base
// media id (custom media) or own id is the special calibration media's.
// False when the presenter's store cannot tell.
bool IsConvertedCalibrationMedia(const CMediaPresenter& presenter, const std::string& productId,
                                 const std::string& key);

// Receives the printer's POP header into the file: 0; 15 when the printer
// has none to give or refuses it; 14 for any other failure.
uint32_t ReceivePrinterPopHeader(CPrinterConnector& connector, const std::string& path);

// Packs the folder into a MiniPOP archive of the type text at the
// container path (replacing any file there) and turns it into the
// container form. 0; 12 the archive cannot be made (or no type text); 54
// the archive cannot be opened again; 11 it is empty or cannot be held.
uint32_t PackContainer(const std::string& sourceFolder, const std::string& containerPath, const std::string& typeText);

}  // namespace media_transfer
