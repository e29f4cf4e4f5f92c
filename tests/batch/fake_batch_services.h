#pragma once

// A printer and its packages in memory behind the batch services, for the
// operation tests. The state is shared by every presenter the services make.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/batch/batch_media_services.h"

struct FakeMedia {
    std::string id;
    bool shown = true;
    std::string checksum = "0001";
};

struct FakePrinterState {
    // The printer.
    CPopHeader header;
    int serviceKind = 103;
    uint32_t capabilityResult = 0;
    uint32_t receivePopHeader = 0;
    uint32_t receiveMitMap = 0;
    uint32_t printerIdResult = 0;
    uint32_t printerData = 0;
    uint32_t updateTable = 0;
    // The table reached the printer although the update reports a failure.
    bool updateTaken = false;
    uint32_t backup = 0;
    uint32_t restore = 0;
    CPopHeader restoredHeader;
    std::set<std::string> protectedMedia;
    std::set<std::string> calibrated;
    std::map<std::string, uint32_t> sendResults;  // id -> SendMedia result (0 when absent)
    std::vector<std::string> sent;
    // The printer's header read once more after a failed step: its result,
    // and the checksum each send or restore gave a media.
    uint32_t settle = 0;
    std::map<std::string, std::string> sentChecksums;
    // The package.
    std::string packageProductId = "04A4";
    std::vector<std::string> packageIds;
    uint32_t importResult = 0;
    // The MiniPOP archive of a package media is a non-empty folder, so that
    // its clean-up fails.
    bool undeletableMiniPops = false;
    std::map<std::string, uint32_t> pullNameResults;
    // POP header files by path (checksum).
    std::map<std::string, CPopHeader> popHeaderFiles;
    std::vector<std::string> calls;
};

void SetPrinterMedia(FakePrinterState& state, const std::vector<FakeMedia>& media, int32_t dbTime = 0);

class FakeBatchServices : public IBatchMediaServices {
public:
    explicit FakeBatchServices(std::shared_ptr<FakePrinterState> state) : state_(std::move(state)) {}

    std::unique_ptr<IBatchPrinterPresenter> MakePrinterPresenter(const CPrinterDiscoverData& printer,
                                                                 const std::string& workFolder,
                                                                 const std::string& modelFolder, bool roll,
                                                                 bool asf) override;
    std::unique_ptr<IBatchPackagePresenter> MakePackagePresenter(const CPrinterDiscoverData& printer,
                                                                 const std::string& workFolder,
                                                                 const std::string& modelFolder, bool roll,
                                                                 bool asf) override;
    uint32_t GetPrinterCapabilityData(const CPrinterDiscoverData& printer) override;
    uint32_t CheckRollInputbinSupport(bool* roll) override;
    uint32_t CheckSupportAsfInputbinFromPhysical(bool* asf) override;
    bool ConvertMediaData(IBatchPrinterPresenter&, IBatchPackagePresenter&, IBatchPackagePresenter&,
                          const std::string&, int, bool, bool, int) override
    {
        return false;
    }
    uint32_t ReadPopHeader(const std::string& path, CPopHeader* header) override;

    CPrinterDiscoverData lastPrinter;

private:
    std::shared_ptr<FakePrinterState> state_;
};
