#pragma once

// One test-print run on the progress dialog's thread: for every chosen ink
// level, wait until the printer takes data, copy the custom media into a
// presenter of its own, set the level, compose the captions and have the
// builder make and send the print.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/printer_access/printer_discover_data.h"
#include "common/testprint/test_print_builder.h"
#include "platform/clock.h"

// Results of the worker: message ids, 0 or 12.
inline constexpr int kTestPrintAllSent = 0;
inline constexpr int kTestPrintWrongMedia = 12;
inline constexpr int kTestPrintMsgUnexpected = 1329;
// A print that could not be made or sent (also a cancelled wait). The id is
// the one the band adjustment reports its failures with, and the one the
// usage events count; its text names the adjustment, so a test print or a
// chart shows kTestPrintTextFailed in its place.
inline constexpr int kTestPrintMsgFailed = 1348;
inline constexpr uint32_t kTestPrintTextFailed = 37001;
inline constexpr int kTestPrintMsgCannotCommunicate = 1363;
inline constexpr int kTestPrintMsgInvalidMediaInfo = 1651;
inline constexpr int kTestPrintMsgMediaMismatch = 1872;

// The presenter of one printed level: a fresh printer media presenter in
// the level's own folder that receives a copy of the custom media.
class ITestPrintLevelPresenter : public ITestPrintPresenter {
public:
    // Copies the selected custom media into this presenter; 0 or 1329.
    virtual uint32_t CreatePresenterForTestPrint(const std::string& selectedMediaId) = 0;
    // Gives it the conversion presenter's reference POP of the run.
    virtual uint32_t PutReferencePop() = 0;
    // 0 with the paper state of the bin (11: this media is set).
    virtual uint32_t GetPrinterInputbinAndSettedPaperInfo(const std::string& inputBinInfo, const std::string& mediaId,
                                                          int* paperState) = 0;
    // 0; 43 the base media's patch-set id is unreadable; other failures.
    virtual uint32_t SetBaseMediaLut() = 0;
    virtual uint32_t PutMitParam(const std::string& mediaId, int parameter, const std::string& value) = 0;
    // The run's cancel flag: set, it ends the presenter's printer calls and
    // the print file being sent soon after (they fail).
    virtual void SetCancelFlag(const std::atomic<bool>* /*cancel*/) {}
};

// What the worker reaches in the document, the master printer's presenter
// and the printer data of the run.
class ITestPrintWorkerHost {
public:
    virtual ~ITestPrintWorkerHost() = default;
    // The master printer's presenter.
    virtual uint32_t PullMitParam(const std::string& mediaId, int parameter, std::string* value) = 0;
    // 0 with available set when the printer is idle or asleep.
    virtual uint32_t CheckAvailableSendMedia(bool* available) = 0;
    virtual bool HasRollInputbinSupport() = 0;
    // The MIT parameter of the media's head height on this printer.
    virtual int HeadHeightParameter() { return HasRollInputbinSupport() ? 29 : 16; }
    // The document's temporary folder.
    virtual bool GetTvlTempDir(std::string* folder) = 0;
    virtual int UiLanguageId() = 0;
    virtual bool LoadUiString(uint32_t id, std::string* text) = 0;
    // The printer data's capability list holds the item.
    virtual bool IsInCapabilityList(const std::string& item) = 0;
    // The run's cancel flag, for the master presenter's printer calls made
    // for the run (null when the run ends).
    virtual void SetCancelFlag(const std::atomic<bool>* /*cancel*/) {}
    // The add-media presenter of the document is there.
    virtual bool HasAddMediaPresenter() = 0;
    // The display text of a minor parameter of the media in the add-media
    // presenter (head height names, word tables).
    virtual bool GetCustomMinorParam(const std::string& mediaId, int parameter, std::string* text) = 0;
    // A presenter for the printer working in `workFolder`.
    virtual std::unique_ptr<ITestPrintLevelPresenter> CreateTestPresenter(const std::string& workFolder) = 0;
    // The builder; tests replace it.
    virtual int MakeMediaTestPrint(ITestPrintLevelPresenter& presenter, const std::string& mediaId,
                                   const TestPrintRequest& request)
    {
        return ::MakeMediaTestPrint(presenter, mediaId, request);
    }
};

struct TestPrintInfo {
    ITestPrintWorkerHost* host = nullptr;  // borrowed: master presenter, document, printer data
    std::string mediaId;
    CPrinterDiscoverData printer;
    std::string inputBinInfo;
    std::string selectedMediaId;
    std::string paperSizeName;
    std::string quality;
    std::string imagePath;
    int paperWidth = 0;
    int paperLength = 0;
    int marginTop = 0;
    int marginLeft = 0;
    int marginBottom = 0;
    int marginRight = 0;
    bool userImage = false;
    std::vector<int> inkLevels;  // box ids 1481-1486, ascending
    std::atomic<bool> cancel{false};
    std::string logicalInputBin;
    std::string inkLevelLabel;
    int purpose = 0;
    std::string frontEjectKey;
    int purposeCount = 0;
    // Every wait of the run; the machine's clock unless a test sets one.
    platform::Clock* clock = &platform::SystemClock();
};

int TestPrintWorker(TestPrintInfo* info);
int CancelTestPrint(TestPrintInfo* info);
// The ready wait's limit for a drying time of that many seconds.
uint32_t TestPrintPollLimit(uint32_t dryWaitSeconds);
