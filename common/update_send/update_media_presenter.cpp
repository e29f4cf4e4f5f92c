/*
 * Builds the rows of the update dialog from the current printer and the search results, then turns
 * the ticked rows into printer presenters in the document. A search fills the discover presenter's
 * list, BuildRows filters that list by the master's device name into sameName_, and
 * RegisterSlavePrinters looks the ticked rows up there by serial number and port. BuildRows must
 * therefore run after a search and before registering, or the new printers are not found. The
 * remaining code raises usage counters when the update starts.
 */
#include "common/update_send/update_media_presenter.h"

#include <chrono>
#include <filesystem>

#include "common/analytics/alm_admin.h"
#include "common/custom_media/custom_media_checks.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"

namespace fs = std::filesystem;

namespace update_send {

namespace {

constexpr const char* kSource = "CUpdateMediaDlg";

void Log(const char* text)
{
    WriteAppLog(APP_LOG_ERROR, kSource, 0, 0, nullptr, nullptr, "%s", text);
}

// True only when the whole text is a decimal number. std::stol throws on empty, non-numeric or
// out-of-range text, which becomes false here, and comparing the used length rejects trailing
// characters such as "3x".
bool ParsePortType(const std::string& text, long* value)
{
    try {
        size_t used = 0;
        *value = std::stol(text, &used, 10);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

}  // namespace

UpdateMediaPresenter::UpdateMediaPresenter(CTVLDoc& document, std::function<int64_t()> now,
                                           std::function<int(CPrinterDiscoverPresenter&)> search)
    : document_(document), now_(std::move(now)), search_(std::move(search))
{
    if (!now_) {
        now_ = [] {
            return static_cast<int64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count());
        };
    }
    if (!search_) search_ = [](CPrinterDiscoverPresenter& discover) { return discover.DiscoverPrinter(); };
}

bool UpdateMediaPresenter::LoadMaster(std::string* failure)
{
    std::string key;
    CPrinterMediaPresenter* master = nullptr;
    const char* text = nullptr;
    if (!document_.GetPresenterKey(&key)) {
        text = "fail GetPresenterKey";
    } else if (!document_.GetPrinterMediaPresenter(key, &master)) {
        text = "fail GetMasterPrinterPresenter";
    }
    if (text != nullptr) {
        Log(text);
        if (failure != nullptr) *failure = text;
        return false;
    }
    // This is a copy, so later changes to the presenter's data show up only after another
    // LoadMaster.
    master_ = master->GetConnector().GetDiscoverData();
    return true;
}

uint32_t UpdateMediaPresenter::BuildRows(const std::string& masterNote, std::vector<SlavePrinterRow>* rows)
{
    rows->clear();
    if (!LoadMaster()) return kUpdateMediaFailedId;
    const std::string name = master_.GetItem(kDiscoverItemDeviceName);
    const std::string serial = master_.GetItem(kDiscoverItemSerialNumber);
    const std::string port = master_.GetItem(kDiscoverItemPort);
    rows->push_back({name + " (" + masterNote + ")", port, serial, true});
    // The filtered list may still hold the master, which is skipped below for the rows only.
    // Positions in sameName_ can thus differ from row numbers, and registering searches by serial
    // and port instead.
    sameName_ = FilterDiscoverDataByKey(discover_.GetDiscoverList(), name);
    for (const CPrinterDiscoverData& found : sameName_) {
        const std::string foundSerial = found.GetItem(kDiscoverItemSerialNumber);
        const std::string foundPort = found.GetItem(kDiscoverItemPort);
        // Both values must agree: a printer with the master's serial number on another port still
        // gets a row of its own.
        if (foundSerial == serial && foundPort == port) continue;
        rows->push_back({found.GetItem(kDiscoverItemDeviceName), foundPort, foundSerial, false});
    }
    return 0;
}

int UpdateMediaPresenter::SearchPrinters()
{
    // Emptied first so that a failed search cannot leave the printers of an earlier one in the
    // list. The rows and sameName_ stay as they are until the next BuildRows.
    discover_.SetDiscoverList({});
    return search_(discover_) == kDiscoverFound ? 0 : static_cast<int>(kNoPrinterFoundId);
}

void UpdateMediaPresenter::CancelSearch()
{
    CancelPrinterDiscovery();
}

UpdateMediaPresenter::Outcome UpdateMediaPresenter::RegisterSlavePrinters(
    const std::vector<std::pair<std::string, std::string>>& ticked)
{
    // Logs the reason and builds the failed outcome with an empty address; only the
    // unusable-driver case below returns one.
    const auto fail = [](const char* text, uint32_t id = kUpdateMediaFailedId) {
        Log(text);
        return Outcome{id, {}};
    };
    std::string masterKey;
    CPrinterMediaPresenter* master = nullptr;
    if (!document_.GetPresenterKey(&masterKey)) return fail("fail GetPresenterKey");
    if (!document_.GetPrinterMediaPresenter(masterKey, &master)) return fail("fail GetMasterPrinterPresenter");
    const CPrinterDiscoverData& masterData = master->GetConnector().GetDiscoverData();
    const std::string masterSerial = masterData.GetItem(kDiscoverItemSerialNumber);
    const std::string masterPort = masterData.GetItem(kDiscoverItemPort);

    std::vector<std::string> keys;
    for (const auto& [serial, port] : ticked) {
        // The master's row may be ticked too; it already has its presenter in the document and
        // must not become its own slave.
        if (serial == masterSerial && port == masterPort) continue;
        size_t index = 0;
        // Finds the ticked printer's position in sameName_, which also becomes the last part of
        // its key. Ending at size() means that the list no longer holds the row.
        while (index < sameName_.size() && !(sameName_[index].GetItem(kDiscoverItemSerialNumber) == serial &&
                                             sameName_[index].GetItem(kDiscoverItemPort) == port)) {
            ++index;
        }
        if (index == sameName_.size()) return fail("fail Not Find Printer By Discover List");
        const CPrinterDiscoverData& found = sameName_[index];
        long portType = 0;
        // Only a port type that parses to exactly -1 is refused. Text that is no number does not
        // stop the registration.
        if (ParsePortType(found.GetItem(kDiscoverItemPortType), &portType) && portType == -1) {
            Log("fail UsedUsbV4");
            return {kUnusablePrinterDriverId, port};
        }
        // The position keeps keys apart when several printers of one device name are registered
        // within the same second: entry 2 at second 1700000000 ends in "_1700000000_2".
        const std::string key =
            found.GetItem(kDiscoverItemDeviceName) + "_" + std::to_string(now_()) + "_" + std::to_string(index);
        keys.push_back(key);

        std::string root;
        std::error_code error;
        if (!document_.GetTvlTempDir(&root) || root.empty() || !fs::is_directory(root, error))
            return fail("fail GetRootMediaPath");
        const fs::path folder = fs::path(root) / key;
        // create_directories also returns false when the folder already exists, so existence is
        // tested first and only a real failure ends the run.
        if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error))
            return fail("fail CreateDeviceDir");
        document_.AddPrinterMediaPresenter(
            key, CPrinterMediaPresenter(found, root, folder.string(), master->IsRollInputBinSupported(),
                                        master->IsAsfInputBinSupported()));
    }
    // Reached only when every ticked printer was registered, which is why an early return keeps
    // the previous keys. Ticking nothing, or just the master, stores an empty list and counts
    // nothing.
    document_.SlavePrinterKeys() = keys;
    if (!keys.empty()) CAlmAdmin::GetInstance().CountUp("SelectSlavePrinterUI");
    return {};
}

// Stops at the first converted media whose custom media flag is "2". A media whose flag cannot be
// read is logged and passed over, so one bad entry does not hide a later match; without an add
// presenter the answer is false.
bool UpdateMediaPresenter::HasCctEditedMedia() const
{
    std::string key;
    CServerMediaPresenter* package = nullptr;
    if (!document_.GetAddPresenterKey(&key) || !document_.GetServerMediaPresenter(key, &package)) {
        Log("fail GetAddMediaPresenter");
        return false;
    }
    for (const std::string& id : package->GetConvertedMediaIdList()) {
        std::string flag;
        if (package->PullMitParam(id, CMitData::CUSTOM_MEDIA_FLAG, flag) != 0) {
            Log("fail PullMitParam");
            continue;
        }
        if (flag == "2") return true;
    }
    return false;
}

void UpdateMediaPresenter::CountUpdateStart() const
{
    CAlmAdmin& counters = CAlmAdmin::GetInstance();
    counters.CountUp("UpdateMediaStartUI");
    if (HasCctEditedMedia()) counters.CountUp("UpdateMediaEditOnCCT");
    bool first = false;
    bool second = false;
    // The two flags are used only when the call succeeds, and each raises its own counter
    // independently of the other.
    if (GetIccSupportInfo(&first, &second)) {
        if (first) counters.CountUp("IsTwoICCSupportModel");
        if (second) counters.CountUp("NumberOfImportICC");
    }
}

}  // namespace update_send
