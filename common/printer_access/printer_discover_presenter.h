#pragma once

// Finds printers through the discovery library, each search on a thread of
// its own, and keeps those the program can talk to as discover data.

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/printer_access/printer_discover_data.h"
#include "platform/clock.h"

// Search types.
inline constexpr int32_t kSearchNetwork = 0;
inline constexpr int32_t kSearchIpv4 = 1;
inline constexpr int32_t kSearchIpv6 = 2;
inline constexpr int32_t kSearchUsb = 3;
inline constexpr int32_t kSearchUseCommunity = 0x10000;

// Results of the searches.
inline constexpr int kDiscoverFound = 0;
inline constexpr int kDiscoverNoOutput = 2;
inline constexpr int kDiscoverNone = 3;
inline constexpr int kDiscoverNoMemory = 7;
inline constexpr int kDiscoverFailed = 54;

// Asks the running search to stop (the printer selection dialog's cancel).
// Cleared when a search starts.
void CancelPrinterDiscovery();
bool PrinterDiscoveryCancelRequested();

class CPrinterDiscoverPresenter {
public:
    explicit CPrinterDiscoverPresenter(platform::Clock& clock = platform::SystemClock()) : clock_(clock) {}
    virtual ~CPrinterDiscoverPresenter() = default;

    // The SNMP community of network searches ("SO_SnmpCommunity").
    virtual std::string LoadCommunityName();
    // One search, waited for at most 600 s; on 0 the results replace `out`.
    // `community` null: none.
    virtual int Discover(int32_t searchType, std::vector<CPrinterDiscoverData>* out, const std::string* community);

    // A network search (merged in order) and then a USB search (appended).
    int DiscoverPrinter();
    // One search of the type, for `address` (empty: all).
    int DiscoverPrinterBySearchType(int32_t searchType, const std::string& address);

    std::vector<CPrinterDiscoverData> GetDiscoverList() const { return discoverList_; }
    // The printers of a search made elsewhere (the selection dialogs).
    void SetDiscoverList(std::vector<CPrinterDiscoverData> list) { discoverList_ = std::move(list); }
    void SelectPrinterBySerialAndAddress(const std::string& serial, const std::string& address,
                                         std::vector<CPrinterDiscoverData>* out) const;

    // The longest wait of Discover (tests shorten it).
    std::chrono::milliseconds discoverWait{600000};
    // How long a network search waits for answers (tests shorten it).
    std::chrono::milliseconds searchTimeout{10000};

private:
    // Runs one search to its end (`limit` null: no limit); 54 when the
    // thread cannot start or the limit passes.
    int RunSearch(int32_t searchType, const std::string& address, const std::string* community,
                  const std::chrono::milliseconds* limit, std::vector<CPrinterDiscoverData>* results);

    platform::Clock& clock_;
    std::vector<CPrinterDiscoverData> discoverList_;
};

std::vector<CPrinterDiscoverData> FilterDiscoverDataByKey(const std::vector<CPrinterDiscoverData>& list,
                                                          const std::string& key);
std::vector<CPrinterDiscoverData> FilterDiscoverDataBySerial(const std::vector<CPrinterDiscoverData>& list,
                                                             const std::string& key);
std::vector<CPrinterDiscoverData> FilterDiscoverDataByAddress(const std::vector<CPrinterDiscoverData>& list,
                                                              const std::string& key);
// Inserts `entry` where the network search's order puts it: by serial
// number, then port type, then address, byte by byte.
void MergeDiscoverData(std::vector<CPrinterDiscoverData>& list, const CPrinterDiscoverData& entry);
