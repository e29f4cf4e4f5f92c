#pragma once

// The logic of the update media dialog: the current printer (the master)
// and the further printers of the same model that a printer search found,
// and, when the user goes on, a printer presenter in the document for every
// printer ticked, under keys "<device>_<seconds>_<index>".

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/printer_access/printer_discover_data.h"
#include "common/printer_access/printer_discover_presenter.h"

class CTVLDoc;

namespace update_send {

inline constexpr uint32_t kUpdateMediaFailedId = 1329;
inline constexpr uint32_t kNoPrinterFoundId = 1309;
inline constexpr uint32_t kUnusablePrinterDriverId = 1873;
inline constexpr uint32_t kConfirmUpdateId = 1306;
inline constexpr uint32_t kStopEditingId = 1362;
inline constexpr uint32_t kUpdateCancelledId = 1316;

struct SlavePrinterRow {
    std::string name;
    std::string port;
    std::string serial;
    bool master = false;
};

class UpdateMediaPresenter {
public:
    // `now` gives seconds since 1970 (the keys' time part); the search
    // fills the presenter's printer list (tests give their own).
    explicit UpdateMediaPresenter(CTVLDoc& document, std::function<int64_t()> now = {},
                                  std::function<int(CPrinterDiscoverPresenter&)> search = {});

    // The current printer's discover data; false with the log text.
    bool LoadMaster(std::string* failure = nullptr);
    const CPrinterDiscoverData& Master() const { return master_; }

    // Row 0 the master (its name followed by "(" `masterNote` ")"), then the
    // found printers of the master's device name but the master itself.
    // 0, or 1329 when there is no master.
    uint32_t BuildRows(const std::string& masterNote, std::vector<SlavePrinterRow>* rows);

    // Runs the printer search on the caller's thread: 0, or 1309 when it
    // failed. The found printers are emptied first.
    int SearchPrinters();
    void ClearFoundPrinters() { discover_.SetDiscoverList({}); }
    // Replaces the search (tests search their own printers).
    void SetSearch(std::function<int(CPrinterDiscoverPresenter&)> search) { search_ = std::move(search); }
    // A search in progress is asked to stop.
    static void CancelSearch();

    struct Outcome {
        uint32_t messageId = 0;  // 0: done
        std::string address;     // with 1873: the printer's address
    };
    // Registers a printer presenter for every ticked row (serial number,
    // port) that is not the master and stores the keys as the document's
    // slave printer keys. A failure leaves the keys as they were.
    Outcome RegisterSlavePrinters(const std::vector<std::pair<std::string, std::string>>& ticked);

    // Some media of the add presenter was edited on the colour-matching page.
    bool HasCctEditedMedia() const;
    // The usage counters of going on.
    void CountUpdateStart() const;

private:
    CTVLDoc& document_;
    std::function<int64_t()> now_;
    std::function<int(CPrinterDiscoverPresenter&)> search_;
    CPrinterDiscoverPresenter discover_;
    CPrinterDiscoverData master_;
    std::vector<CPrinterDiscoverData> sameName_;
};

}  // namespace update_send
