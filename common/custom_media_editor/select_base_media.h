#pragma once

// The choice of the base media of a new custom media: the categories of the
// package's base media (category 3 split by black ink into 100 and 101,
// 0 for all media), the media of a category with their general rows, the
// search by thickness or weight, and the creation of the custom media.

#include <cstdint>
#include <string>
#include <vector>

class CTVLDoc;
class CMediaPresenter;

inline constexpr uint32_t kBaseMsgUnexpected = 1329;
inline constexpr uint32_t kBaseMsgSelectMedia = 1320;
inline constexpr uint32_t kBaseMsgConfirmLimits = 1710;

// The list category of a media: its HMI category, category 3 split by its
// black ink ("PBK" and "BK": 100, any other: 101).
int BaseMediaCategory(int hmiCategory, const std::string& blackInk);
// Whether the assist search can run with the category shown.
bool AssistAllowed(int shownCategory);
// MIT parameter 54 read as a decimal integer; a text without a number warns.
bool EjectPassNeedsWarning(bool printerHasEjectPass, const std::string& parameter54);

class CSelectBaseMediaPresenter {
public:
    explicit CSelectBaseMediaPresenter(CTVLDoc& document);

    struct CategoryRow {
        int id = 0;
        std::string text;
    };
    struct MediaRow {
        std::string name;
        std::string blackInk;
        std::string calibration;
        bool general = false;
    };
    // Whether the media list has the calibration column.
    bool CalibrationColumn() const;
    // The category rows; false after a message, with what was filled.
    bool OnInitDialog(std::vector<CategoryRow>* rows);
    // The media rows of a category row; false after a message.
    bool ShowCategory(int categoryRow, std::vector<MediaRow>* rows);
    int ShownCategoryId() const { return shownCategoryId_; }
    // The row of the media nearest to the value (kind 0 thickness, 1
    // weight); -1 when none, or after a message.
    int Assist(int kind, double value);
    // Creates the custom media from the row's media; true when the dialog
    // ends with OK. A question answered other than Yes creates nothing.
    bool OnDecide(int mediaRow);
    const std::vector<std::string>& RowMediaIds() const { return rowIds_; }

private:
    CMediaPresenter* Package();
    bool MediaRowOf(CMediaPresenter& package, const std::string& id, MediaRow* row, std::string* failure);

    CTVLDoc& document_;
    std::vector<int> categories_;  // of the category rows
    int shownCategoryId_ = -1;
    std::vector<std::string> rowIds_;
    std::vector<size_t> generalRows_;
};
