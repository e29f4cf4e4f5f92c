/*
 * Holds one medium's settings tree and header texts, and translates the file's codes and masks
 * into item ids. Both translations read the same per-level rows: a code must equal a row's code,
 * while a mask admits every row whose bits it shares.
 */
#include "common/model/hmi_data.h"

#include <utility>

#include "common/model/keyword_tables.h"

CHmiInfoBase::~CHmiInfoBase() = default;

bool CHmiInfoBase::operator==(const CHmiInfoBase& other) const {
    if (id_ != other.id_ || children_.size() != other.children_.size()) {
        return false;
    }
    // The loop tests only its own end; the size check above keeps the other iterator in range.
    // Both maps are sorted by key, so equal trees meet pair by pair, and comparing the children
    // recurses.
    for (auto mine = children_.begin(), theirs = other.children_.begin(); mine != children_.end();
         ++mine, ++theirs) {
        if (mine->first != theirs->first || !(mine->second == theirs->second)) {
            return false;
        }
    }
    return true;
}

namespace {

struct CodeRow {
    int32_t code;
    int32_t id;
};

// Colour modes and borderless options share one coding.
constexpr CodeRow kModeRows[] = {{1, 0}, {2, 1}, {-1, 2}};
// Each code is a single bit, so one row serves both as a code and as a mask bit: mask 5 admits ids
// 0 and 2.
constexpr CodeRow kQualityRows[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}};

// Returned by value because the print purpose rows are put together from PrintPurposeMaskTable at
// each call.
std::vector<CodeRow> RowsOf(HmiLevel level) {
    switch (level) {
    case HmiLevel::ColorMode:
    case HmiLevel::Borderless:
        return {std::begin(kModeRows), std::end(kModeRows)};
    case HmiLevel::PrintPurpose: {
        std::vector<CodeRow> rows;
        for (const PrintPurposeMaskRow& row : PrintPurposeMaskTable) {
            rows.push_back({row.mask, row.id});
        }
        return rows;
    }
    case HmiLevel::PrintQuality:
        return {std::begin(kQualityRows), std::end(kQualityRows)};
    }
    return {};
}

}  // namespace

// Here -1 is an ordinary code: for a colour mode it gives id 2. A result of -1 means no row
// matched.
int32_t HmiIdFromCode(HmiLevel level, int32_t code) {
    for (const CodeRow& row : RowsOf(level)) {
        if (row.code == code) {
            return row.id;
        }
    }
    return -1;
}

std::vector<int32_t> HmiAllowedIds(HmiLevel level, int32_t mask) {
    std::vector<int32_t> ids;
    for (const CodeRow& row : RowsOf(level)) {
        // A code of -1 has all bits set and would match every mask but 0, so it is left out
        // explicitly.
        if (row.code != -1 && (row.code & mask) != 0) {
            ids.push_back(row.id);
        }
    }
    return ids;
}

CHmiData::CHmiData(std::string path, std::string nameKey) : path_(std::move(path)), names_(std::move(nameKey)) {}

CHmiData::~CHmiData() = default;

std::string CHmiData::GetHeaderItem(int32_t itemId) const {
    auto it = headerItems_.find(itemId);
    return it == headerItems_.end() ? std::string() : it->second;
}

std::string CHmiData::GetMediumCategory() const {
    // A media without any HMI header belongs to the catch-all category.
    if (headerItems_.empty()) {
        return "12";
    }
    return GetHeaderItem(MEDIUM_CATEGORY);
}

// Storing an item also ends the "12" default, even when the category given is empty.
bool CHmiData::SetMediumCategory(const std::string& category) {
    headerItems_.insert_or_assign(MEDIUM_CATEGORY, category);
    return true;
}

bool CHmiData::SetMediaName(int32_t languageId, const std::string& name) {
    names_.RemoveName(languageId);
    return names_.SetName(languageId, name);
}

// Copies the item with its whole subtree, so later changes to the caller's item do not reach the
// stored one.
bool CHmiData::SetPrintColorMode(const CHmiInfoBase& item) {
    colorModes_.insert_or_assign(item.GetId(), CPrintColorMode(item));
    return true;
}
