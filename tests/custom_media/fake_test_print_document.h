// The program's document as the test-print operations see it, with every
// member a test can set.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/custom_media/test_print_media.h"

namespace customtest {

// Answers the document queries straight from public fields, so a test sets up a case by assigning
// them before the call. Presenter lookups compare the key with the key fields and return raw
// pointers that this class never deletes. The two table lookups return false when the value has no
// entry.
class FakeTestPrintDocument : public ITestPrintDocument {
public:
    std::string GetMasterPresenterKey() const override { return masterKey; }
    std::string GetConvertPresenterKey() const override { return convertKey; }
    std::string GetCustomMediaPresenterKey() const override { return customKey; }
    std::vector<CPrinterDiscoverData> GetPrinterList() const override { return printers; }
    CMediaPresenter* GetPrinterMediaPresenter(const std::string& key) override
    {
        // Tested first, so if customKey and masterKey hold the same text, custom is returned, even
        // when null.
        if (key == customKey) return custom;
        return key == masterKey ? master : nullptr;
    }
    CMediaPresenter* GetServerMediaPresenter(const std::string& key) override
    {
        return key == convertKey ? conversion : nullptr;
    }
    int32_t GetCurrentCategory() const override { return category; }
    std::vector<int32_t> GetSelectionList() const override { return selection; }
    int32_t GetSupportType() const override { return supportType; }
    bool GetHeadHeightName(int32_t value, std::string& name) const override
    {
        const auto found = headHeights.find(value);
        // A miss leaves name untouched: by default 3 gives "Standard", 4 returns false.
        if (found == headHeights.end()) return false;
        name = found->second;
        return true;
    }
    bool GetWordIdTable(int32_t wordType, std::map<int32_t, uint32_t>& table) const override
    {
        const auto found = words.find(wordType);
        if (found == words.end()) return false;
        // Replaces whatever the caller's map held instead of merging into it.
        table = found->second;
        return true;
    }

    std::string masterKey = "master";
    std::string convertKey = "convert";
    // While this is null, a matching key looks the same as an unknown one.
    CMediaPresenter* master = nullptr;
    CMediaPresenter* conversion = nullptr;
    std::string customKey = "custom";
    CMediaPresenter* custom = nullptr;
    std::vector<CPrinterDiscoverData> printers;
    int32_t category = 0;
    // Starts with one entry, 0; clear it to test an empty selection.
    std::vector<int32_t> selection{0};
    int32_t supportType = 205;
    std::map<int32_t, std::string> headHeights{{3, "Standard"}};
    std::map<int32_t, std::map<int32_t, uint32_t>> words{{28, {{1, 1523}}}};
};

}  // namespace customtest
