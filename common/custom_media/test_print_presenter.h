#pragma once

// The presenter the test-print worker prints one ink level with: a printer
// media presenter of its own, working in the level's folder, that copies the
// custom media from the document and hands the builder its files.

#include <cstdint>
#include <map>
#include <string>

#include "common/media_presenter/printer_media_presenter.h"
#include "common/testprint/test_print_worker.h"

class CPrinterDataPresenter;
class CReferencePOP;

class TestPrintLevelPresenter : public ITestPrintLevelPresenter {
public:
    // `referencePop` and `printerData` are the run's and outlive the level.
    TestPrintLevelPresenter(const CPrinterDiscoverData& printer, const std::string& tempFolder,
                            const std::string& workFolder, bool rollInputBin, bool asfInputBin,
                            const CReferencePOP* referencePop, const CPrinterDataPresenter* printerData);

    CPrinterMediaPresenter& Presenter() { return presenter_; }

    uint32_t CreatePresenterForTestPrint(const std::string& selectedMediaId) override;
    uint32_t PutReferencePop() override;
    uint32_t GetPrinterInputbinAndSettedPaperInfo(const std::string& inputBinInfo, const std::string& mediaId,
                                                  int* paperState) override;
    uint32_t SetBaseMediaLut() override;
    uint32_t PutMitParam(const std::string& mediaId, int parameter, const std::string& value) override;

    uint32_t PullMitParam(const std::string& mediaId, int parameter, std::string* value) override;
    uint32_t GetMediaGroupFileName(const std::string& mediaId, const std::string& groupId,
                                   const std::string& photoFile, const std::string& cadFile,
                                   const std::string& fluorescenceFile, int languageId, int flag) override;
    bool PullQualityResolutionMap(const std::string& mediaId, int purpose, std::map<int, int>* map) override;
    std::string GetModelName() override;
    uint32_t StartTestPrint(const std::string& printFile) override;
    void SetCancelFlag(const std::atomic<bool>* cancel) override { presenter_.SetCancelFlag(cancel); }

private:
    CPrinterMediaPresenter presenter_;
    const CReferencePOP* referencePop_;
    const CPrinterDataPresenter* printerData_;
};

// The display text of a minor parameter of the media in the document's
// add-media presenter (the worker host's caption lines).
bool GetAddMediaMinorParam(const std::string& mediaId, int32_t parameter, std::string& text);
