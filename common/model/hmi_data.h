#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/model/media_name.h"

// One item of an HMI settings tree: colour mode, borderless option, print
// purpose or print quality. The level of an item follows from its depth;
// children are kept by value as plain items.
class CHmiInfoBase {
public:
    CHmiInfoBase() = default;
    explicit CHmiInfoBase(int32_t id) : id_(id) {}
    CHmiInfoBase(const CHmiInfoBase&) = default;
    CHmiInfoBase(CHmiInfoBase&&) = default;
    CHmiInfoBase& operator=(const CHmiInfoBase&) = default;
    CHmiInfoBase& operator=(CHmiInfoBase&&) = default;
    virtual ~CHmiInfoBase();

    int32_t GetId() const { return id_; }
    std::map<int32_t, CHmiInfoBase>& GetChildren() { return children_; }
    const std::map<int32_t, CHmiInfoBase>& GetChildren() const { return children_; }
    // Texts of the item (a print quality keeps its name under key 0).
    std::map<int32_t, std::string>& GetValues() { return values_; }
    const std::map<int32_t, std::string>& GetValues() const { return values_; }
    std::map<int32_t, int32_t>& GetNumbers() { return numbers_; }
    const std::map<int32_t, int32_t>& GetNumbers() const { return numbers_; }
    // Ids of the next level that the item's mask admits.
    std::vector<int32_t>& GetAllowedChildIds() { return allowedChildIds_; }
    const std::vector<int32_t>& GetAllowedChildIds() const { return allowedChildIds_; }

    // Same shape: equal ids and, recursively, equal children. Values,
    // numbers and allowed ids do not take part.
    bool operator==(const CHmiInfoBase& other) const;

private:
    int32_t id_ = -1;
    std::map<int32_t, CHmiInfoBase> children_;
    std::map<int32_t, std::string> values_;
    std::map<int32_t, int32_t> numbers_;
    std::vector<int32_t> allowedChildIds_;
};

// The four levels; they add nothing to the item but its place in the tree.
class CPrintColorMode : public CHmiInfoBase {
public:
    using CHmiInfoBase::CHmiInfoBase;
    CPrintColorMode() = default;
    explicit CPrintColorMode(const CHmiInfoBase& item) : CHmiInfoBase(item) {}
};

class CBorderlessPrint : public CHmiInfoBase {
public:
    using CHmiInfoBase::CHmiInfoBase;
    CBorderlessPrint() = default;
    explicit CBorderlessPrint(const CHmiInfoBase& item) : CHmiInfoBase(item) {}
};

class CPrintPurpose : public CHmiInfoBase {
public:
    using CHmiInfoBase::CHmiInfoBase;
    CPrintPurpose() = default;
    explicit CPrintPurpose(const CHmiInfoBase& item) : CHmiInfoBase(item) {}
};

class CPrintQuality : public CHmiInfoBase {
public:
    using CHmiInfoBase::CHmiInfoBase;
    CPrintQuality() = default;
    explicit CPrintQuality(const CHmiInfoBase& item) : CHmiInfoBase(item) {}
};

// How the HMI file's codes and masks become item ids, per level.
enum class HmiLevel { ColorMode, Borderless, PrintPurpose, PrintQuality };

// The id of an HMI code at a level; -1 when the level has no such code.
int32_t HmiIdFromCode(HmiLevel level, int32_t code);
// The ids of `level` that `mask` admits, in table order. Rows whose code is
// -1 never match. A colour mode's children are Borderless ids, a borderless
// item's PrintPurpose ids, a purpose's PrintQuality ids; the HMI file's
// colour-mode mask gives ColorMode ids.
std::vector<int32_t> HmiAllowedIds(HmiLevel level, int32_t mask);

// One media's HMI file together with its media names (HMN file).
class CHmiData {
public:
    // Header item ids.
    enum HeaderItem : int32_t { FORMAT_VERSION = 0, MEDIUM_CATEGORY = 1, DEFAULT_INPUT_BIN = 2 };

    CHmiData(std::string path = {}, std::string nameKey = {});
    CHmiData(const CHmiData&) = default;
    CHmiData(CHmiData&&) = default;
    CHmiData& operator=(const CHmiData&) = default;
    CHmiData& operator=(CHmiData&&) = default;
    virtual ~CHmiData();

    const std::string& GetPath() const { return path_; }

    // The empty text when absent.
    std::string GetHeaderItem(int32_t itemId) const;
    void SetHeaderItem(int32_t itemId, const std::string& text) { headerItems_.insert_or_assign(itemId, text); }
    const std::map<int32_t, std::string>& GetHeaderItems() const { return headerItems_; }
    void SetHeaderItems(const std::map<int32_t, std::string>& items) { headerItems_ = items; }
    // Item 1; "12" when the header has no items at all, the empty text when
    // it has items but not item 1.
    std::string GetMediumCategory() const;
    bool SetMediumCategory(const std::string& category);

    std::string GetMediaName(int32_t languageId) const { return names_.GetName(languageId); }
    CMediaName& GetMediaNames() { return names_; }
    const CMediaName& GetMediaNames() const { return names_; }
    // Replaces the language's name.
    bool SetMediaName(int32_t languageId, const std::string& name);

    std::vector<std::string> GetInputBinList() const { return inputBins_; }
    void SetInputBinList(const std::vector<std::string>& bins) { inputBins_ = bins; }

    const std::map<int32_t, CPrintColorMode>& GetPrintColorModes() const { return colorModes_; }
    // Stores the item as a colour mode under its id, replacing one of that id.
    bool SetPrintColorMode(const CHmiInfoBase& item);

    const std::vector<int32_t>& GetColorModeIds() const { return colorModeIds_; }
    void SetColorModeIds(const std::vector<int32_t>& ids) { colorModeIds_ = ids; }

private:
    std::string path_;
    CMediaName names_;
    std::map<int32_t, std::string> headerItems_;
    std::vector<std::string> inputBins_;
    std::map<int32_t, CPrintColorMode> colorModes_;
    std::vector<int32_t> colorModeIds_;
};
