#pragma once

// Reading the maker's media information for the current printer's model,
// downloaded or from a local package file, into a new package presenter
// that becomes the document's convert presenter once it fits the printer
// and holds every base media the caller needs. The downloaded package is
// kept in the package store only after every check passed.
//
// Main thread; the package is read on the progress dialog's thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/add_media/add_media_list.h"

class CServerMediaPresenter;

enum ReadBaseMediaMessage : uint32_t {
    kRbMsgNoPrinterId = 1312,
    kRbMsgUnexpected = 1329,
    kRbMsgDownloadFailed = 1336,
    kRbMsgDownloadNoRoom = 1337,
    kRbMsgOtherModel = 1371,
    kRbMsgUnreadable = 1634,
    kRbMsgDiskShortage = 1652,
    kRbMsgBaseMissing = 1918,
};

// What the read asks of the rest of the program; tests replace them.
struct ReadBaseMediaServices {
    std::function<AddMediaServices::ProgressOutcome(const std::string& title, const std::string& message,
                                                    ProgressRunner::Worker worker)>
        runProgress;
    std::function<bool(CTVLDoc& document, const CPrinterDiscoverData& printer, CPrinterDiscoverData* found)>
        findPrinter;
    std::function<uint32_t(CPrinterMediaPresenter& printer, std::string* id)> printerId;
    std::function<uint32_t(CPrinterMediaPresenter& printer, std::string* group)> calibrationGroup;
    // The update list and the model's package into the presenter's folder.
    std::function<int32_t(CServerMediaPresenter& presenter, std::string* listPath, std::string* packagePath)>
        download;
    // On the worker thread: the package into the package store, then the
    // store's media into the presenter. 0, 4 (another model) or a failure.
    std::function<int32_t(const std::string& packagePath, const std::string& mitMapPath,
                          const std::string& printerId)>
        unpack;
    std::function<int32_t(CServerMediaPresenter& presenter, const std::string& printerId, int32_t language,
                          const std::string& group)>
        readMediaFile;
    // Keeps the update list with the model's package in the store.
    std::function<int32_t(const std::string& listPath, const std::string& deviceName, const std::string& printerId)>
        storeDownloadedMif;
    std::function<void(int event, const std::map<int, std::string>& parameters)> sendEvent;
    std::function<void(const char* counter)> countUp;
    std::function<long long()> now;

    static ReadBaseMediaServices Defaults();
};

class ReadBaseMediaPresenter {
public:
    ReadBaseMediaPresenter(CTVLDoc& document, std::vector<std::string> requiredBaseIds,
                           ReadBaseMediaServices services = ReadBaseMediaServices::Defaults());

    ReadBaseMediaServices& Services() { return services_; }
    const std::string& LocalPackagePath() const { return localPath_; }
    void SetLocalPackagePath(const std::string& path) { localPath_ = path; }

    // The read from the chosen source. 0: the convert presenter is
    // registered (the dialog closes with OK); a message id: the failure was
    // shown and the local path cleared; -1 as unsigned: the progress dialog
    // did not end with OK (nothing shown, the dialog stays).
    uint32_t OnRead(bool local, WindowHandle owner);

private:
    uint32_t Read(bool local);

    CTVLDoc& document_;
    std::vector<std::string> requiredBaseIds_;
    ReadBaseMediaServices services_;
    std::string localPath_;
};

inline constexpr uint32_t kReadBaseMediaNotRun = 0xFFFFFFFFu;
