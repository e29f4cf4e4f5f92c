#pragma once

// The rows of the media parameter list: which items a media of the chosen
// printer shows (the candidates depend on the printer's roll and sheet
// feeders) and the text of each value. Built without widgets; the list
// dialog shows the rows as they come.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CTVLDoc;
class CMediaPresenter;

// Where the list was opened from, which decides the media's presenter.
inline constexpr int kParameterModePrinter = 0;  // a media of the current printer
inline constexpr int kParameterModePackage = 1;  // a media of the package being added
inline constexpr int kParameterModeCustom = 2;   // the custom media being edited

struct ParameterRow {
    uint32_t labelId = 0;
    std::string value;
};

// The printer facts the rows depend on.
struct ParameterPrinterFlags {
    bool roll = false;                  // a roll input bin
    bool asf = false;                   // a sheet feeder
    bool fluorescenceCapability = false;  // "fluorescence" among the printer's print purposes
    int32_t headHeightParameter = 29;   // the MIT parameter of the head height with a roll input bin
};

class CCustomParameterRows {
public:
    // Flags from the document's current printer.
    CCustomParameterRows(CTVLDoc& document, int mode, std::string mediaId);
    CCustomParameterRows(CTVLDoc& document, int mode, std::string mediaId, const ParameterPrinterFlags& flags);

    // The candidate items in display order (label ids).
    const std::vector<uint32_t>& Candidates() const { return candidates_; }
    // The window title's text id, 0 to keep the dialog's own title.
    uint32_t TitleId() const { return mode_ == kParameterModeCustom ? 0 : 1588; }
    // The rows that have a value, in candidate order; false, with no rows,
    // when a step that the list cannot do without failed (logged).
    bool Build(std::vector<ParameterRow>* rows);

    // The text of one MIT parameter as the list shows it; false when it
    // cannot be read or named.
    bool GetMitParamText(const CMediaPresenter& presenter, int32_t parameter, std::string* text) const;
    // "1h2min5s" style drying time in the unit words.
    static std::string DryingTimeText(int32_t seconds);

private:
    bool FindPresenter(CMediaPresenter** presenter);
    bool GetBaseMediaNameText(const CMediaPresenter& presenter, std::string* text);
    bool FindBaseMediaData(const CMediaPresenter& presenter, std::string* name);
    bool GetOriginalPrinterNameList(std::string* text);
    std::string GetMediaRestrictionText(const CMediaPresenter& presenter) const;

    CTVLDoc& document_;
    int mode_;
    std::string mediaId_;
    ParameterPrinterFlags flags_;
    std::vector<uint32_t> candidates_;
    std::map<int, uint32_t> categoryWords_;
};

// The leading decimal integer of a text (white space skipped, 0 without digits).
int32_t LeadingInteger(const std::string& text);
