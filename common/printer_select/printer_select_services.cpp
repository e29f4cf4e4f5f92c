/*
 * Forwards the printer selection logic's requests to discovery, the printer connection, the media
 * presenter, the store of known printers and analytics. Discovery and store calls work on
 * short-lived local objects, so what they find must leave through the out parameters. Media calls
 * work on a presenter the caller owns, which carries its state from one call to the next. Results
 * are mostly passed on unchanged, with a few null checks answered here.
 */
#include "common/printer_select/printer_select_services.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/ui_language.h"
#include "common/media_files/media_file_parser.h"
#include "common/model/pop_header.h"
#include "common/printer_access/printer_connector.h"
#include "common/printer_access/printer_discover_presenter.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

int PrinterSelectServices::DiscoverAll(std::vector<CPrinterDiscoverData>* found)
{
    CPrinterDiscoverPresenter presenter;
    // The timeout belongs to this service object and is copied into each new presenter, so a
    // change takes effect from the next search.
    presenter.searchTimeout = searchTimeout;
    const int result = presenter.DiscoverPrinter();
    // The list is handed over whatever the result, so a failed search also replaces what the
    // caller held; check the result before using the list.
    if (found != nullptr) *found = presenter.GetDiscoverList();
    return result;
}

int PrinterSelectServices::DiscoverBySearchType(int type, const std::string& address,
                                                std::vector<CPrinterDiscoverData>* found)
{
    CPrinterDiscoverPresenter presenter;
    presenter.searchTimeout = searchTimeout;
    const int result = presenter.DiscoverPrinterBySearchType(type, address);
    if (found != nullptr) *found = presenter.GetDiscoverList();
    return result;
}

void PrinterSelectServices::CancelDiscovery()
{
    // The searching presenter is a local of the discovery call and cannot be reached from here, so
    // cancelling goes through a free function.
    CancelPrinterDiscovery();
}

uint32_t PrinterSelectServices::GetSupportType(const CPrinterDiscoverData& printer, int* supportType)
{
    CPrinterMediaPresenter presenter(printer, "", "", false, false);
    return presenter.GetCapability(supportType);
}

int PrinterSelectServices::ReadCapabilityData(const CPrinterDiscoverData& printer, CPrinterDataPresenter* data)
{
    // Without a place for the data the call ends with 54 before the printer is asked.
    return data == nullptr ? 54 : data->GetPrinterCapabilityData(printer);
}

int PrinterSelectServices::GetCalibrationTargetSupport(const CPrinterDiscoverData& printer, bool* supported)
{
    CPrinterConnector connector(printer);
    return connector.GetMaintenanceCapability(supported);
}

int PrinterSelectServices::ReceiveMacAddress(const CPrinterDiscoverData& printer, std::string* macAddress)
{
    CPrinterConnector connector(printer);
    return connector.ReceivePrinterMacAddress(macAddress);
}

uint32_t PrinterSelectServices::ReceivePopHeader(CPrinterMediaPresenter& presenter, int32_t* popDbTime)
{
    const uint32_t result = presenter.ReceivePopHeaderFile();
    // The time is read from the presenter's data store, so only after the header was received. On
    // failure `popDbTime` keeps its old value, and null means the caller does not want it.
    if (result == 0 && popDbTime != nullptr) *popDbTime = presenter.GetMediaDataStore().GetPopHeader().GetPopDbTime();
    return result;
}

int PrinterSelectServices::ReceiveLatestMediaData(CPrinterMediaPresenter& presenter, int32_t languageId,
                                                  bool qualityParameters)
{
    // The pointer is to this call's own copy of the language id, so the caller's value cannot
    // change.
    return presenter.ReceiveLatestMediaData(&languageId, qualityParameters);
}

int PrinterSelectServices::RegisterLocalPrinterMediaFile(CPrinterMediaPresenter& presenter, bool qualityParameters,
                                                         const std::map<int32_t, std::string>& headHeightNames)
{
    return presenter.RegisterLocalPrinterMediaFile(nullptr, qualityParameters, headHeightNames);
}

// First half of a two-step registration: this fills `copy` from the presenter, and
// WriteLocalPrinterMediaFile later needs nothing but that copy.
int PrinterSelectServices::PrepareLocalPrinterMediaFile(CPrinterMediaPresenter& presenter, bool qualityParameters,
                                                        const std::map<int32_t, std::string>& headHeightNames,
                                                        LocalPrinterMediaCopy* copy)
{
    return presenter.PrepareLocalPrinterMediaFile(qualityParameters, headHeightNames, copy);
}

int PrinterSelectServices::WriteLocalPrinterMediaFile(const LocalPrinterMediaCopy& copy)
{
    // The leading :: is essential: without it the name would find this method itself, which would
    // call itself without end.
    return ::WriteLocalPrinterMediaFile(copy);
}

int PrinterSelectServices::LoadLocalPrinterMif(CPrinterMediaPresenter& presenter, const PrinterConnectIdItem& entry,
                                               int32_t languageId)
{
    return presenter.GetLocalPrinterMif(entry, &languageId);
}

int PrinterSelectServices::GetConnectIdentifier(const std::string& productIdFilter,
                                                std::vector<PrinterConnectIdItem>* out)
{
    // Refused before the store is opened; on this and on a failed read, `out` is left as it was.
    if (out == nullptr) return 2;
    CConnectIdentifierInfo store;
    ConnectIdentifier* array = nullptr;
    int count = 0;
    const int32_t result = store.GetConnectIdentifier(&array, &count, productIdFilter);
    if (result != 0) return result;
    // The entries are copied out before the array goes back to the store that supplied it; the
    // pointer must not be used after the release. A count of 0 leaves `out` empty.
    out->assign(array, array + count);
    store.ReleaseConnectIdentifier(array, count);
    return 0;
}

int PrinterSelectServices::CopyStoredPopHeader(const std::string& serialNumber, const std::string& macAddress,
                                               const std::string& folder)
{
    CConnectIdentifierInfo store;
    return store.CopyStoredPopHeader(serialNumber, macAddress, folder);
}

int PrinterSelectServices::RemovePrinterPackage(const PrinterConnectIdItem& entry)
{
    CConnectIdentifierInfo store;
    return store.RemovePrinterPackage(&entry);
}

bool PrinterSelectServices::ReadPopDbTime(const std::string& popHeaderPath, int32_t* time)
{
    CPopHeader header;
    // The null test comes first, so the file is not read when there is nowhere to put the time. A
    // false return leaves `time` untouched.
    if (time == nullptr || ReadPopHeader(header, popHeaderPath) != 0) return false;
    *time = header.GetPopDbTime();
    return true;
}

void PrinterSelectServices::CountUp(const char* counter)
{
    CAlmAdmin::GetInstance().CountUp(counter);
}

void PrinterSelectServices::SetCurrentPrinterModel(const std::string& model)
{
    CTVLGaManagementLib::GetInstance().SetSelectedPrinter(model);
}

uint32_t PrinterSelectServices::Now()
{
    // Cut to 32 unsigned bits, so compare such values with care for wrap-around.
    return static_cast<uint32_t>(std::time(nullptr));
}

int32_t PrinterSelectServices::UiLanguageId()
{
    return GetCurrentUiLanguageId();
}

PrinterSelectServices& DefaultPrinterSelectServices()
{
    // Built on the first call and shared by all callers, so a searchTimeout set on it applies to
    // each of them.
    static PrinterSelectServices services;
    return services;
}

std::string PrinterPresenterKey(const std::string& modelName, uint32_t seconds)
{
    // "Oxlen WQ-6400" with 1000 gives "Oxlen WQ-6400_1000". The same model within the same second
    // gives the same key.
    return modelName + "_" + std::to_string(seconds);
}
