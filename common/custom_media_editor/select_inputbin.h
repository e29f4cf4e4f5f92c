#pragma once

// The input bin and paper size of a print from the custom media editors:
// which bins and sizes the dialog offers in each mode, which it selects
// first, and which names an OK stores in the document.

#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/message_box.h"  // WindowHandle

// The printer offers no input bin for an adjustment of the media.
inline constexpr uint32_t kMsgNoInputbinForAdjustment = 39170;

// Modes of the dialog.
inline constexpr int kInputbinModeTestPrint = 0;    // test and chart prints
inline constexpr int kInputbinModeLineFeed = 1;     // line-feed adjustment prints
inline constexpr int kInputbinModeCalibration = 2;  // calibration prints

struct NamedText {
    const char* name;
    uint32_t textId;
};
// The five logical bins in the order of their codes 0 to 4.
const std::vector<NamedText>& InputbinNames();
// The eight paper sizes.
const std::vector<NamedText>& PaperSizeNames();

// The bins offered: the caller's codes when given (an unknown code gives an
// empty name), else the media's logical bins, in modes 1 and 2 only those
// among the maintenance bins, without "asf_1" when a roll bin and a sheet
// feeder bin are both kept.
std::vector<std::string> OfferedInputbins(int mode, const std::vector<int>& codes,
                                          const std::vector<std::string>& logicalBins,
                                          const std::vector<std::string>& maintenanceBins);
// The sizes offered: "PaperSizeAuto" alone on a roll printer or for an empty
// maintenance list; the maintenance list's known sizes in modes 1 and 2;
// the six cut-sheet sizes the capability lists in mode 0.
std::vector<std::string> OfferedPaperSizes(int mode, bool rollPrinter, const std::vector<std::string>& maintenanceSizes,
                                           const std::vector<std::string>& capabilitySizes);
// The item first selected: in operating mode 1 and dialog mode 0 the first
// item whose text starts with the roll bin's text (case ignored), else with
// the sheet feeder's, else 0.
int FirstInputbinSelection(int operatingMode, int mode, const std::vector<std::string>& itemTexts,
                           const std::string& rollText, const std::string& sheetText);
// The name whose display text equals the item text exactly, in the order
// OK compares them; empty for none.
std::string InputbinOfText(const std::string& text, const std::vector<std::string>& displayTexts);
std::string PaperSizeOfText(const std::string& text, const std::vector<std::string>& displayTexts);

class CTVLDoc;

// The dialog's logic over the document: the media selected in the main
// window, the printer data, the mode; OK stores the names in the document.
class CSelectInputbinPresenter {
public:
    CSelectInputbinPresenter(CTVLDoc& document, int mode, std::vector<int> codes = {});

    struct Items {
        std::vector<std::string> bins;   // display texts
        int binSelected = 0;
        std::vector<std::string> sizes;  // display texts
        // The printer offers no bin for the adjustment (modes 1 and 2): the
        // user was told, and the dialog ends as cancelled.
        bool noInputbin = false;
    };
    // Fills the items; false after a message (1329, or the one of
    // `noInputbin`) owned by `owner`, the items as far as filled. The dialog
    // is not shown yet while it fills, so the message belongs to the window
    // that opens it.
    bool OnInitDialog(Items* items, WindowHandle owner);
    // True when both names were stored and the dialog ends with OK; an
    // unknown bin text stores nothing, an unknown size keeps the bin stored.
    bool OnOk(const std::string& binText, const std::string& sizeText);
    int Mode() const { return mode_; }

private:
    CTVLDoc& document_;
    int mode_;
    std::vector<int> codes_;
    std::vector<std::string> binTexts_;
    std::vector<std::string> sizeTexts_;
};
