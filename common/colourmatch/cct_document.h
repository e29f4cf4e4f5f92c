#pragma once

// The colour-matching wizard's view of the program's document: the custom
// media being edited (the presenter under the add-media key), the printer
// it is made for, and the lookups the steps and the settings log share.

#include <string>

#include "common/colourmatch/cct_print_helpers.h"
#include "common/colourmatch/cct_step1.h"
#include "common/colourmatch/cct_step2.h"
#include "common/colourmatch/cct_step4.h"
#include "common/colourmatch/edit_custom_cct_presenter.h"

class CTVLDoc;
class CPrinterMediaPresenter;
class CMiniPOP;

// 1 selects the test-print copy of the custom media, anything else the
// custom media being edited.
using MediaKind = int;
inline constexpr MediaKind kCctEditedMedia = 0;
inline constexpr MediaKind kCctTestPrintMedia = 1;

CPrinterMediaPresenter* GetEditCustomPresenter(CTVLDoc& document, MediaKind kind);
// The first id of that presenter's media-id list; empty on failure.
std::string GetMediaId(CTVLDoc& document, MediaKind kind);
bool GetMiniPOP(CTVLDoc& document, CMiniPOP* miniPop, MediaKind kind);
// The display text of an MIT parameter of the edited custom media: its
// value's leading decimal number looked up in the word table of the same
// type.
bool GetMitParamString(CTVLDoc& document, const std::string& mediaId, int parameter, std::string* text);
// True in `multiPurpose` when the edited media offers two or more print
// purposes; false when that cannot be told.
bool IsMultiPurposeMedia(CTVLDoc& document, bool* multiPurpose);

// The media's MiniPOP folder ("miniPOP_" and the id its MIT records) and
// the RADODA file its LUT record names; empty on failure.
std::string GetMiniPOPDirPath(CTVLDoc& document, MediaKind kind);
std::string GetRADODAFilePath(CTVLDoc& document, MediaKind kind);
// The paper of the chosen input bin and its margins. On a printer with a
// roll input bin the printer says what is loaded (and its name replaces
// `paperSizeName`); a roll then has no margins. Otherwise the cut-sheet
// size of the name. False when the printer cannot tell.
bool GetPaperSizeAndMargin(CTVLDoc& document, bool isRoll, const std::string& inputBin, std::string* paperSizeName,
                           CctPaper* paper);
// The custom media's MiniPOP received from the printer again.
bool RestoreMiniPop(CTVLDoc& document);
// The media written back into its files and prepared on the printer for a
// print with them.
bool PreRegisterMediaToPrinter(CTVLDoc& document, const std::string& mediaId, MediaKind kind);
// Whether the input bin the user chose last is a roll.
bool CheckUseTray(CTVLDoc& document, bool* isRoll);
// The printed size of a chart (with the widest caption, and the footer
// lines when asked), in millimetres.
bool GetSizeOfTiffImg(CTVLDoc& document, const std::string& chart, bool isRoll, int* lengthMm, int* widthMm,
                      bool withFooter);

// Image kinds of a chart print.
inline constexpr int kCctImageChart = 0;
inline constexpr int kCctImageUser = 1;
// One chart (or the user's picture) printed for the media of `kind` on the
// chosen bin and paper, the footer lines below it. `cancel` ends the
// printer calls on the way (they fail).
bool PrintChartImage(CTVLDoc& document, const ICctStep2Host::ChartPrint& print, int imageKind, bool withFooter,
                     MediaKind kind, const std::atomic<bool>* cancel);

// The chart step's and the test print's answers over the document.
class CCctDocumentPrintHost : public ICctTestPrintHost {
public:
    explicit CCctDocumentPrintHost(CTVLDoc& document) : document_(document) {}
    bool GetPrinterName(std::string* name) override;
    bool GetSupportPaperSizeList(std::vector<std::string>* names) override;
    bool GetLogicalInputbinList(std::vector<std::string>* names) override;
    std::optional<std::filesystem::path> InstallFolder() override;
    bool PullUlvoInputbinInfoFromLogical(const std::string& logical, std::string* ulvo) override;
    void SetSelectedInputbinAndPaper(const std::string& logical, const std::string& paperSize) override;
    bool CheckUseTray(bool* isRoll) override { return ::CheckUseTray(document_, isRoll); }
    bool GetSizeOfTiffImg(const std::string& chart, bool isRoll, int* lengthMm, int* widthMm,
                          bool withFooter) override
    {
        return ::GetSizeOfTiffImg(document_, chart, isRoll, lengthMm, widthMm, withFooter);
    }
    bool GetPaperSizeAndMargin(bool isRoll, const std::string& inputBin, std::string* paperSizeName,
                               CctPaper* paper) override
    {
        return ::GetPaperSizeAndMargin(document_, isRoll, inputBin, paperSizeName, paper);
    }
    bool HasTopAndFrontOutput() override;
    std::string GetMediaId() override { return ::GetMediaId(document_, kCctEditedMedia); }
    bool GetMitParamString(const std::string& mediaId, int parameter, std::string* text) override
    {
        return ::GetMitParamString(document_, mediaId, parameter, text);
    }
    bool IsMultiPurposeMedia(bool* multiPurpose) override { return ::IsMultiPurposeMedia(document_, multiPurpose); }
    bool PrintChartImage(const ChartPrint& print, const std::atomic<bool>* cancel) override
    {
        return ::PrintChartImage(document_, print, kCctImageChart, false, kCctEditedMedia, cancel);
    }

    int PrepareTestPrintPresenter() override;
    bool RemoveTestPrintPresenter() override;
    std::string GetTestMediaId() override { return ::GetMediaId(document_, kCctTestPrintMedia); }
    bool PreRegisterTestMedia(const std::string& mediaId) override
    {
        return ::PreRegisterMediaToPrinter(document_, mediaId, kCctTestPrintMedia);
    }
    bool GetMediaName(std::string* name) override;
    bool GetPurposeCount(int* count) override;
    bool PrintTestImage(const ChartPrint& print, int imageKind, const std::atomic<bool>* cancel) override
    {
        return ::PrintChartImage(document_, print, imageKind, true, kCctTestPrintMedia, cancel);
    }
    // The device folder's time; tests fix it.
    std::function<std::time_t()> now;

private:
    CTVLDoc& document_;
};

// The table step's media over the document.
class CCctDocumentStep4Media : public ICctStep4Media {
public:
    explicit CCctDocumentStep4Media(CTVLDoc& document) : document_(document) {}
    std::string MiniPopDirPath(int kind) override { return GetMiniPOPDirPath(document_, kind); }
    std::string RadodaFilePath(int kind) override { return GetRADODAFilePath(document_, kind); }
    bool RestoreMiniPop() override { return ::RestoreMiniPop(document_); }
    bool KeepOnlySelectedQuality(int priority, int quality) override;
    std::optional<std::filesystem::path> TempFolder() override;
    std::filesystem::path ProgramFolder() override;

private:
    CTVLDoc& document_;
};

// The leading decimal number of a text as the standard string-to-int rules
// read it (leading blanks, a sign, digits; the rest ignored).
std::optional<int> CctLeadingInt(const std::string& text);

// Both lookups of the wizard over the document.
class CCctDocumentFacts : public ICctMediaFacts, public ICctQualitySource {
public:
    explicit CCctDocumentFacts(CTVLDoc& document) : document_(document) {}

    std::optional<std::string> MediaId() override;
    bool MediaNames(int language, std::string* panel, std::string* driver) override;
    bool BaseMedia(std::string* id, std::string* name) override;
    std::optional<std::string> MiniPopVersion() override;
    std::optional<std::string> DeviceName() override;
    std::optional<std::string> InkUsageText(int priority) override;
    std::optional<std::string> ProgramVersion() override;
    bool PrinterHasFluorescence() override;
    std::optional<bool> HasSeveralPurposes() override;
    std::optional<std::filesystem::path> MediaFolder() override;

    bool GetSupportQualityList(int priority, CctQualityData* data) override;
    bool GetInkKindNum(int* count) override;

private:
    CTVLDoc& document_;
};
