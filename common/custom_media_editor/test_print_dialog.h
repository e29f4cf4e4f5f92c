#pragma once

// The test-print dialog of the custom media editor without widgets: the
// purposes and the quality slider, the ink levels with the base media's
// label, the operator's image and its checks against the paper, and the
// print: the paper the run takes, its confirmation and the worker under the
// progress dialog. DocumentTestPrintHost gives the worker the document.

#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/custom_media_editor/calibration_pages.h"
#include "common/model/hmi_data.h"
#include "common/printer_data/printer_data_presenter.h"
#include "common/testprint/image_admin.h"
#include "common/testprint/test_print_worker.h"

class CTVLDoc;
class CPrinterMediaPresenter;
class CReferencePOP;

// Controls.
inline constexpr int kTpPurposeList = 1208;
inline constexpr int kTpSlider = 1477;
inline constexpr int kTpDefaultImage = 1212;
inline constexpr int kTpUserImage = 1213;
inline constexpr int kTpImageEdit = 1214;
inline constexpr int kTpBrowse = 1217;
inline constexpr int kTpBaseLevel = 1481;  // 1481-1486: the ink-level boxes
inline constexpr int kTpBaseName = 1487;
inline constexpr int kTpPrint = 1215;

inline constexpr uint32_t kTpMsgConfirmTiff = 1350;
inline constexpr uint32_t kTpMsgImageError = 1353;
inline constexpr uint32_t kTpMsgProtrude = 1614;
inline constexpr uint32_t kTpMsgConfirmPrint = 1615;
inline constexpr uint32_t kTpMsgFrontNote = 1892;
inline constexpr uint32_t kTpTextRunning = 1647;
inline constexpr uint32_t kTpMsgSent = 1648;
inline constexpr uint32_t kTpMsgCancelled = 1581;
inline constexpr uint64_t kTpMaxImageBytes = 4'000'000'000ull;
inline constexpr const char* kDefaultTestImageName = "Default.tif";

// The slider positions offered: 1 to 5 without 5 - d for each disallowed d.
std::set<int> AllowedSliderPositions(const std::vector<int>& disallowed);
// Moves a released slider step by step towards the accepted position until
// it stands on an allowed one (the accepted one when none lies between).
int SnapSliderPosition(int position, int accepted, const std::set<int>& allowed);

// The paper of the chosen input bin, in hundredths of a millimetre.
struct PaperArea {
    int width = 0;
    int length = 0;
    int top = 0, left = 0, bottom = 0, right = 0;
    bool reported = true;  // false: the printer reports no paper there
};
// Whether a print of the needed size (mm) fits the printable area. Computed
// signed: a paper smaller than its margins fits nothing. On a roll only the
// width counts.
bool ImageFitsPaper(int needWidthMm, int needLengthMm, const PaperArea& paper, bool roll);

// What one run takes, as the confirmation shows it and the job is sized.
struct TestPrintSizes {
    std::string paperSizeName;
    int storedWidth = 0;   // hundredths of a millimetre
    int storedLength = 0;
    int shownWidthMm = 0;
    int shownLengthMm = 0;
    int prints = 0;
    double totalMetres = 0;
    int totalInches = 0;
};
TestPrintSizes ComputeTestPrintSizes(bool roll, int levels, const TestPrintLayout& need, const PaperArea& paper,
                                     const std::string& paperSizeName);
// Text 1615 with the run's values, and the note 1892 below it when asked.
std::string TestPrintConfirmationText(int levels, const TestPrintSizes& sizes, bool frontNote);

// The worker's way into the document for one run; it keeps the run's copies
// of the printer data and reference POP.
class DocumentTestPrintHost : public ITestPrintWorkerHost {
public:
    DocumentTestPrintHost(CTVLDoc& document, CPrinterMediaPresenter& master, const CPrinterDataPresenter& data,
                          const CReferencePOP& referencePop);
    ~DocumentTestPrintHost() override;
    uint32_t PullMitParam(const std::string& mediaId, int parameter, std::string* value) override;
    uint32_t CheckAvailableSendMedia(bool* available) override;
    bool HasRollInputbinSupport() override;
    int HeadHeightParameter() override;
    bool GetTvlTempDir(std::string* folder) override;
    int UiLanguageId() override;
    bool LoadUiString(uint32_t id, std::string* text) override;
    bool IsInCapabilityList(const std::string& item) override;
    void SetCancelFlag(const std::atomic<bool>* cancel) override;
    bool HasAddMediaPresenter() override;
    bool GetCustomMinorParam(const std::string& mediaId, int parameter, std::string* text) override;
    std::unique_ptr<ITestPrintLevelPresenter> CreateTestPresenter(const std::string& workFolder) override;
    int MakeMediaTestPrint(ITestPrintLevelPresenter& presenter, const std::string& mediaId,
                           const TestPrintRequest& request) override;

    // Makes and sends one print; the program's builder when empty.
    using Builder = std::function<int(ITestPrintLevelPresenter&, const std::string&, const TestPrintRequest&)>;
    Builder builder;

private:
    CTVLDoc& document_;
    CPrinterMediaPresenter& master_;
    CPrinterDataPresenter data_;
    std::unique_ptr<CReferencePOP> referencePop_;
};

class ITestPrintView : public IEditorPrintView {
public:
    virtual void FillPurposes(const std::vector<std::string>& texts, int selected, bool enabled) = 0;
    virtual void SetSlider(int position) = 0;
    virtual void SetBaseName(const std::string& text) = 0;
    virtual void SetBaseLevelLabel(const std::string& text) = 0;
    // Boxes 1481 to 1486.
    virtual void SetLevelChecks(const std::array<bool, 6>& checked) = 0;
    virtual void SetImagePath(const std::string& path) = 0;
    virtual void EnableImageChoice(bool enabled) = 0;
    virtual void EnablePrint(bool enabled) = 0;
};

// What the operator set in the dialog.
struct TestPrintChoices {
    int purposeIndex = -1;
    int sliderPosition = 5;
    bool userImage = false;
    std::string imageEdit;
    std::array<bool, 6> levels{};  // boxes 1481 to 1486
};

class CTestPrintPresenter {
public:
    CTestPrintPresenter(CTVLDoc& document, ITestPrintView& view, std::string inputBinInfo, std::string paperSizeName,
                        std::map<int, int> currentQualities, std::map<int, std::vector<int>> disallowed,
                        CHmiInfoBase purpose);

    bool OnInitDialog();
    void OnPurposeChanged(int index);
    int OnHScroll(int position);
    void UpdateControlState(const TestPrintChoices& choices);
    void OnBrowseImage(const TestPrintChoices& choices);
    void OnPrint(const TestPrintChoices& choices);

    const std::string& ImagePath() const { return imagePath_; }
    const std::vector<int>& Purposes() const { return purposes_; }
    const std::set<int>& AllowedPositions() const { return allowed_; }
    int AcceptedPosition() const { return accepted_; }
    // The paper query and the layout; replaceable in tests.
    std::function<uint32_t(PaperArea*, std::string* paperSizeName)> paperQuery;
    std::function<bool(const std::string& image, int count, bool roll, TestPrintLayout*)> layout;
    // The folder of Default.tif.
    std::string programFolder;
    platform::Clock* clock = nullptr;
    DocumentTestPrintHost::Builder builder;

private:
    // 0 or a message id; `roll` is the logical bin's roll flag.
    uint32_t PaperOfInputBin(PaperArea* paper);
    bool GetNeedPaperSize(const std::string& image, int count, bool roll, TestPrintLayout* layout);
    uint32_t SetQuality(int purpose);
    uint32_t SetInkLevel(int purpose);
    void ShowFailure(uint32_t id);
    uint32_t Print(const TestPrintChoices& choices);

    CTVLDoc& document_;
    ITestPrintView& view_;
    std::string inputBinInfo_;
    std::string paperSizeName_;
    std::map<int, int> currentQualities_;
    std::map<int, std::vector<int>> disallowed_;
    CHmiInfoBase purpose_;
    std::vector<int> purposes_;
    std::set<int> allowed_;
    int accepted_ = 5;
    std::string mediaId_;
    std::string imagePath_;
    std::string baseLevelLabel_;
};

// The dialog's arguments as the print-settings page gives them: the purposes
// of its rows with their default qualities, the qualities the media does not
// support, the media's default purpose.
struct TestPrintArguments {
    std::string inputBinInfo;
    std::string paperSizeName;
    std::map<int, int> currentQualities;
    std::map<int, std::vector<int>> disallowed;
    CHmiInfoBase purpose;  // the media's default purpose item
};
// Shows a failure of the test print as an error box: kTestPrintMsgFailed
// with the text of a failed print (the usage event keeps its id), every
// other id with its own text.
void ShowTestPrintError(WindowHandle parent, uint32_t messageId);
// 0 or the message id to show (kTestPrintMsgFailed when the bin has no
// printer name).
uint32_t MakeTestPrintArguments(CTVLDoc& document, const std::array<int, 3>& rowFlags, TestPrintArguments* out);
