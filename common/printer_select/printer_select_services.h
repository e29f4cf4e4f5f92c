#pragma once

// Everything the printer selection dialogs ask of the world outside them:
// discovery, the printer itself, the store of remembered printers, the
// usage counters and the clock. The defaults are the program's own; tests
// override what a case needs, so the dialogs' decisions run without a
// printer.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_access/printer_discover_data.h"
#include "common/printer_data/printer_data_presenter.h"

class PrinterSelectServices {
public:
    virtual ~PrinterSelectServices() = default;

    // ---- discovery (a progress worker's thread) ----
    // The whole search: 0 with `found` filled, else the failure.
    virtual int DiscoverAll(std::vector<CPrinterDiscoverData>* found);
    // One printer by type (1 IPv4, 2 IPv6, 3 USB port) and address.
    virtual int DiscoverBySearchType(int type, const std::string& address, std::vector<CPrinterDiscoverData>* found);
    // Asks the running search to stop (user-interface thread).
    virtual void CancelDiscovery();

    // ---- the printer ----
    // The printer's media support level (GetCapability of a media presenter
    // without folders): 0, or the failure.
    virtual uint32_t GetSupportType(const CPrinterDiscoverData& printer, int* supportType);
    virtual int ReadCapabilityData(const CPrinterDiscoverData& printer, CPrinterDataPresenter* data);
    // 0, or the connection failure.
    virtual int GetCalibrationTargetSupport(const CPrinterDiscoverData& printer, bool* supported);
    virtual int ReceiveMacAddress(const CPrinterDiscoverData& printer, std::string* macAddress);
    // The printer's POP header into the presenter, and its database time:
    // 0 or the failure.
    virtual uint32_t ReceivePopHeader(CPrinterMediaPresenter& presenter, int32_t* popDbTime);
    // The printer's media database into the presenter and its copy into the
    // store of remembered printers (a progress worker's thread).
    virtual int ReceiveLatestMediaData(CPrinterMediaPresenter& presenter, int32_t languageId, bool qualityParameters);
    // `qualityParameters` as for the receive: media read through the
    // quality-parameter sets were spread into folders and are packed anew.
    virtual int RegisterLocalPrinterMediaFile(CPrinterMediaPresenter& presenter, bool qualityParameters,
                                              const std::map<int32_t, std::string>& headHeightNames);
    // The same in its two halves (CPrinterMediaPresenter's): the printer's
    // answers and the list of media on the worker's thread, then the files
    // on a thread of their own.
    virtual int PrepareLocalPrinterMediaFile(CPrinterMediaPresenter& presenter, bool qualityParameters,
                                             const std::map<int32_t, std::string>& headHeightNames,
                                             LocalPrinterMediaCopy* copy);
    virtual int WriteLocalPrinterMediaFile(const LocalPrinterMediaCopy& copy);
    // The stored media of a remembered printer into the presenter.
    virtual int LoadLocalPrinterMif(CPrinterMediaPresenter& presenter, const PrinterConnectIdItem& entry,
                                    int32_t languageId);

    // ---- remembered printers ----
    // The remembered printers (of the USB product id, when not empty): 0 or
    // the failure.
    virtual int GetConnectIdentifier(const std::string& productIdFilter, std::vector<PrinterConnectIdItem>* out);
    virtual int CopyStoredPopHeader(const std::string& serialNumber, const std::string& macAddress,
                                    const std::string& folder);
    virtual int RemovePrinterPackage(const PrinterConnectIdItem& entry);
    // The stored time of a POP header file: false when it cannot be read.
    virtual bool ReadPopDbTime(const std::string& popHeaderPath, int32_t* time);

    // ---- the rest ----
    virtual void CountUp(const char* counter);
    // The printer model the usage reports name from now on.
    virtual void SetCurrentPrinterModel(const std::string& model);
    // Seconds since 1970, low 32 bits: the stamp of a printer's work folder.
    virtual uint32_t Now();
    // The program's UI language id, for media names.
    virtual int32_t UiLanguageId();

    // How long a network search waits for answers (tests shorten it).
    std::chrono::milliseconds searchTimeout{10000};
};

// The program's services (one object for the process).
PrinterSelectServices& DefaultPrinterSelectServices();

// "<model>_<seconds>": the key of a printer's presenter and the name of its
// work folder.
std::string PrinterPresenterKey(const std::string& modelName, uint32_t seconds);
