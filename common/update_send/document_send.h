#pragma once

// The document's side of a send run: which printers the rows are, what is
// sent for the document's addition origin, the printers as the engine
// reaches them, and the usage reports and events of each printer's sends.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/add_media/update_media.h"
#include "common/update_send/update_send_engine.h"

class CPrinterMediaPresenter;
class CTVLDoc;

namespace update_send {

// Row 0 the current printer, then the printers the update media dialog
// added, in the document's order. False with the log text when a key has
// no presenter.
bool GetUpdatePresenterList(CTVLDoc& document, std::vector<CPrinterMediaPresenter*>* out, std::string* failure);

// The origin of the document's send (0 add, 1 edit, 2 restore).
SendOrigin DocumentOrigin(const CTVLDoc& document);

// The media of the document's addition origin: the add presenter's media
// (adjusted for the two models that need an older format), the edited
// custom media, or the backup to restore. False with the log text when
// they cannot be had; nothing is sent then.
bool PrepareDocumentEntries(CTVLDoc& document, std::vector<UpdateMediaEntry>& entries, std::string& failure,
                            const std::function<void(const char*)>& countUp = {});

// A printer presenter as a send target.
class PrinterMediaSendTarget : public SendTarget {
public:
    explicit PrinterMediaSendTarget(CPrinterMediaPresenter& printer);
    int32_t GetMacAddress(std::string* address) override;
    int32_t SendMedia(const UpdateMediaEntry& entry, int32_t language, bool allowOlderVersion) override;
    int32_t RestoreMedia(const std::string& backupPath, int32_t* mediaCount, int32_t language,
                         int32_t phase) override;

private:
    CPrinterMediaPresenter& printer_;
};

// "D:%s,…" with "1" for each mechanical value that the send changed.
std::string MakeMechaParameterChangeSummary(const MechaParameterValues& before, const MechaParameterValues& after);
// "Photo{%s}, CAD{%s}, Fluorescence{%s}" of the three ink-level-changed flags.
std::string MakeInkUseChangeSummary(bool photo, bool cad, bool fluorescence);

// The usage reports and events of a run, told by the engine's observer from
// the engine's threads; each row's data is its own, and the events go out
// one at a time.
class SendRunReporter {
public:
    SendRunReporter(CTVLDoc& document, std::vector<CPrinterMediaPresenter*> printers,
                    UpdateMediaServices services = UpdateMediaServices::Defaults());

    void MediaSending(unsigned row, const UpdateMediaEntry& entry);
    void MediaSent(unsigned row, const UpdateMediaEntry& entry, int32_t result);
    // The printer's "UpdateMedia" events (and the "ImportMedia" events of
    // converted media) with its state.
    void PrinterDone(unsigned row, uint32_t state);
    // The "RestoreMedia" event.
    void RestoreDone(unsigned row, int32_t mediaCount, uint32_t state);

private:
    struct RowData {
        std::map<std::string, MechaParameterValues> before;
        std::vector<UpdateMediaReport> reports;
        std::vector<std::pair<std::string, std::string>> conversions;  // base media id, media id
    };
    UpdateMediaReport BuildReport(CPrinterMediaPresenter& printer, RowData& data, const UpdateMediaEntry& entry);
    // The custom-media creation counters of a media added to a printer.
    void CountCustomMediaCreation(const UpdateMediaEntry& entry);

    CTVLDoc& document_;
    std::vector<CPrinterMediaPresenter*> printers_;
    UpdateMediaServices services_;
    SendOrigin origin_;
    std::mutex mutex_;
    std::map<unsigned, RowData> rows_;
};

}  // namespace update_send
