#pragma once

// Step 4 of the colour-matching wizard: the picture that shows the table's
// effect (the default chart or the user's TIFF), the options, the preview,
// and on Finish the table written into the custom media as the LUT files
// its RADODA file names for the run's print condition.

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>

#include "common/colourmatch/cct_messages.h"
#include "common/colourmatch/cct_step2.h"
#include "common/colourmatch/cct_table_build.h"
#include "common/foundation/message_box.h"

class CEditCustomCctStep4Presenter;

inline constexpr int IMAGE_TYPE_DEFAULT_CHART = 345;
inline constexpr int IMAGE_TYPE_USER_IMAGE = 290;

// The media the table is written into: the custom media, or its copy made
// for a test print.
inline constexpr int kCctEditedKind = 0;
inline constexpr int kCctTestPrintKind = 1;

inline constexpr uint32_t IDS_ECC_CCT_MSG_NOT_TIFF = 5162;
inline constexpr uint32_t IDS_ECC_CCT_MSG_TIFF_TOO_LARGE = 1353;
inline constexpr uint32_t IDS_ECC_CCT_MSG_TIFF_FORMAT = 1350;
inline constexpr uint32_t IDS_ECC_CCT_MSG_REGISTER_FAILED = 5093;
inline constexpr uint32_t IDS_ECC_CCT_MSG_TABLE_REFUSED = 5098;
inline constexpr uint32_t IDS_ECC_CCT_MSG_PREVIEW_EXTENSION = 5243;
inline constexpr uint32_t IDS_ECC_CCT_MSG_PREVIEW_SIZE = 5242;
inline constexpr uint32_t IDS_TP_MSG_PRINT_SENT = 1648;

// The file beside the program that the default image type stands for.
inline constexpr const char* kCctDefaultChartName = "DEFAULT_CHART.tif";

// The media the step writes into. Kind 0 is the custom media being edited,
// kind 1 its test-print copy.
class ICctStep4Media {
public:
    virtual ~ICctStep4Media() = default;
    virtual std::string MiniPopDirPath(int kind) = 0;
    virtual std::string RadodaFilePath(int kind) = 0;
    // Receives the custom media's MiniPOP from the printer again, in place
    // of the edited copy.
    virtual bool RestoreMiniPop() = 0;
    // The media's HMI keeps only the print purpose and quality; the edited
    // copy takes the changed HMI.
    virtual bool KeepOnlySelectedQuality(int priority, int quality) = 0;
    // Where the preview files go ("previewImage" is made inside it).
    virtual std::optional<std::filesystem::path> TempFolder() = 0;
    virtual std::filesystem::path ProgramFolder() = 0;
};

// The test print with the table: a copy of the custom media registered in
// the document for the print, and the media and printer answers the chart
// step uses as well. Kind 1 of the shared lookups is the copy.
class ICctTestPrintHost : public ICctStep2Host {
public:
    // Makes the copy: 0, or the message id of the failure (1329, kCctMsgPrintFailed).
    virtual int PrepareTestPrintPresenter() = 0;
    // Removes the copy from the document; false when there was none.
    virtual bool RemoveTestPrintPresenter() = 0;
    virtual std::string GetTestMediaId() = 0;
    // The copy with its new tables written and prepared on the printer.
    virtual bool PreRegisterTestMedia(const std::string& mediaId) = 0;
    // The custom media's panel name as the printer knows it.
    virtual bool GetMediaName(std::string* name) = 0;
    // How many print purposes the custom media offers.
    virtual bool GetPurposeCount(int* count) = 0;
    // The picture printed with the copy's tables and the footer lines.
    virtual bool PrintTestImage(const ChartPrint& print, int imageKind, const std::atomic<bool>* cancel) = 0;
};

class IEditCustomCctStep4View : public ICctModalPage {
public:
    virtual void SetPresenter(CEditCustomCctStep4Presenter* presenter) = 0;
    virtual void SetImageType(int type) = 0;
    virtual void SetGuideText(const std::string& text) = 0;
    virtual int GetImageType() = 0;
    virtual std::string GetImagePath() = 0;
    virtual void SetImagePath(const std::string& path) = 0;
    virtual void EnableBrowse(bool enable) = 0;
    virtual void EnableImagePath(bool enable) = 0;
    virtual void EnablePrint(bool enable) = 0;
    virtual void EnablePreview(bool enable) = 0;
    virtual void EnableFinish(bool enable) = 0;
    virtual std::string BrowseImageFile() = 0;
    virtual int ShowPreview(const PreviewImagePaths& paths) = 0;
    // The option page; on OK the flags go to the presenter's SetOptionFlags.
    virtual int ShowOptionDialog(std::array<int, 10>* flags) = 0;
    virtual int ShowMessage(const CctMessageText& text, uint32_t style) = 0;
    virtual int ShowMessageBox(const CctMessageText& text, uint32_t style) = 0;
    virtual bool RunPreviewGeneration() = 0;
    // The input-bin dialog; true with two empty texts when the user
    // cancelled it, false when it could not run.
    virtual bool ShowSelectInputbinDlg(std::string* inputBin, std::string* paperSize) = 0;
    // 498, 839 or 209.
    virtual int RunTestPrint() = 0;
    virtual int RunRegistration() = 0;
    // The option page's values as stored at its last OK; no window is
    // touched, so the workers read them.
    virtual int GetOptionCyan() = 0;
    virtual int GetOptionMagenta() = 0;
    virtual int GetOptionYellow() = 0;
    virtual int GetOptionBrightness() = 0;
    virtual int GetOptionContrast() = 0;
    virtual void ResetOptions() = 0;
};

// A TIFF of at most 4 000 000 000 bytes.
bool CheckSizeOfTiffImage(const std::string& path);
// A TIFF header, a Compression entry in its first directory, 24-bit RGB.
bool CheckFormatOfTiffImage(const std::string& path);
bool IsTiffExtension(const std::string& path);

class CEditCustomCctStep4Presenter {
public:
    CEditCustomCctStep4Presenter(IEditCustomCctStep4View* view, ICctStep4Media& media,
                                 CctTableBuilder builder = CCMatch_CreateColorMatchingAdjustTBL);
    CEditCustomCctStep4Presenter(const CEditCustomCctStep4Presenter&) = delete;
    CEditCustomCctStep4Presenter& operator=(const CEditCustomCctStep4Presenter&) = delete;
    virtual ~CEditCustomCctStep4Presenter();

    virtual void Init();
    virtual void OnBack();
    virtual void OnBrowse();
    virtual void OnPreview();
    virtual void OnOption();
    // True: the table is registered; false: refused (the page ends with 3).
    virtual bool OnFinish();
    virtual bool GetOptionSettings(std::array<std::string, 5>* texts, std::array<int, 10>* flags);
    virtual bool GetSrcImgPath(std::string* path);
    virtual bool SetOptionFlags(std::array<int, 10>* record, const std::array<bool, 10>& values);
    virtual void UpdateFinish();
    virtual void UpdateBrowse();
    virtual void UpdateImagePath();
    virtual void UpdatePrint();
    virtual void UpdatePreview();
    // 498, 389 (the engine refused the gamuts) or 839.
    virtual int CreateColorMatchingTable(int kind);
    virtual void ApplyKeepOnlySelected();
    virtual bool GeneratePreviewImages();

    // The test print with the table (a copy of the media; see
    // ICctTestPrintHost). Without a host the print is not offered.
    void SetTestPrintHost(ICctTestPrintHost* host) { testPrint_ = host; }
    virtual void OnPrint();
    virtual int PrepareTestPrintPresenter();
    virtual bool RemoveTestPrintPresenter();
    // On the worker thread; `cancel` stops the printer calls on the way.
    virtual bool PrintChart(const std::atomic<bool>* cancel = nullptr);
    virtual bool CreateFooterStrings(std::vector<std::string>* lines);
    // The local time of the footer's last line; tests fix it.
    std::function<std::optional<std::tm>()> localNow;

    void SetPriority(int priority) { priority_ = priority; }
    void SetSelectedQuality(int quality) { selectedQuality_ = quality; }
    void SetSrcGamut(const CC_GAMUT* gamut) { srcGamut_ = gamut; }
    void SetDstGamut(const CC_GAMUT* gamut) { dstGamut_ = gamut; }
    void SetKeepOnlySelected(bool keep) { keepOnlySelected_ = keep; }
    void SetPriorityString(const std::string& text) { priorityText_ = text; }
    void SetQualityString(const std::string& text) { qualityText_ = text; }

    const std::array<int, 10>& OptionFlags() const { return flags_; }
    const PreviewImagePaths& PreviewPaths() const { return previewPaths_; }
    const CctAdjustTableCache& Tables() const { return tables_; }

private:
    CCMatchAdjust Adjustments();

    IEditCustomCctStep4View* view_;
    ICctStep4Media& media_;
    int imageType_ = IMAGE_TYPE_DEFAULT_CHART;
    std::string imagePath_;
    std::array<int, 10> flags_{};
    int priority_ = 0;
    int selectedQuality_ = 0;
    const CC_GAMUT* srcGamut_ = nullptr;
    const CC_GAMUT* dstGamut_ = nullptr;
    bool keepOnlySelected_ = false;
    std::string priorityText_;
    std::string qualityText_;
    std::string lastSourceImage_;
    CctAdjustTableCache tables_;
    CctPreviewImageCache images_;
    PreviewImagePaths previewPaths_;
    ICctTestPrintHost* testPrint_ = nullptr;
    std::string inputBin_;
    std::string paperSize_;
};

// The test print on the progress dialog's thread: the copy made, its table
// built, the picture printed unless cancelled by then, the copy removed
// whatever happened after it was made. 0 printed, 1 otherwise.
int CctTestPrintWorker(TestPrintWorkerArg<CEditCustomCctStep4Presenter>* arg);
