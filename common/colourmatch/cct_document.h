#pragma once

// The colour-matching wizard's view of the program's document: the custom
// media being edited (the presenter under the add-media key), the printer
// it is made for, and the lookups the steps and the settings log share.

#include <string>

#include "common/colourmatch/cct_print_helpers.h"
#include "common/colourmatch/cct_step1.h"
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
