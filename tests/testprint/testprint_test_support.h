#pragma once

// Shared pieces of the test-print suites: the operating mode for one test,
// the generator's own reader of job configurations, and a recording
// presenter for the builder.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/testprint/operating_mode.h"
#include "common/testprint/test_print_builder.h"
#include "src/ulvogen/job_config.h"

namespace testprint_test {

namespace fs = std::filesystem;

class ModeScope {
public:
    explicit ModeScope(int mode) { OperatingMode::SetMode(mode); }
    ~ModeScope() { OperatingMode::SetMode(0); }
};

// A configuration as the generator reads it.
struct ParsedConfig {
    int32_t code = 0;  // 0, or the reader's result code
    std::string errors;
    ulvogen::GenJobConfig config;
    std::vector<ulvogen::OverridePair> overrides;

    std::string Override(const std::string& key) const
    {
        for (const auto& pair : overrides) {
            if (pair.key == key) return pair.value;
        }
        return "<absent>";
    }
};

inline ParsedConfig ParseWithGenerator(const fs::path& file)
{
    ParsedConfig parsed;
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    parsed.config.cfgFolder = file.parent_path().string();
    bool vendor = false;
    try {
        ulvogen::parseParameter(file.string(), (file.parent_path() / "out.dat").string(), parsed.config,
                                parsed.overrides, vendor, ulvogen::GenDiagnostics{out, err});
    } catch (const ulvogen::GenFailure& failure) {
        parsed.code = failure.code;
    }
    std::fclose(out);
    std::fclose(err);
    parsed.errors = errText != nullptr ? errText : "";
    std::free(outText);
    std::free(errText);
    return parsed;
}

// The presenter of the builder tests: answers from its fields and records
// what the builder asked.
class RecordingPresenter : public ITestPrintPresenter {
public:
    std::string workFolder;
    std::map<int, int> resolutions{{0, 300}, {1, 300}, {2, 600}};
    uint32_t groupResult = 0;
    std::function<uint32_t(const std::string&)> send = [](const std::string&) { return 0u; };

    std::vector<std::string> groupFiles;  // photo, CAD, fluorescence of the last call
    std::vector<std::string> sentFiles;

    uint32_t PullMitParam(const std::string&, int parameter, std::string* value) override
    {
        *value = parameter == 23 ? "7" : "0";
        return 0;
    }
    uint32_t GetMediaGroupFileName(const std::string&, const std::string& groupId, const std::string& photo,
                                   const std::string& cad, const std::string& fluorescence, int, int flag) override
    {
        groupFiles = {photo, cad, fluorescence, groupId, std::to_string(flag)};
        return groupResult;
    }
    bool PullQualityResolutionMap(const std::string&, int, std::map<int, int>* map) override
    {
        *map = resolutions;
        return true;
    }
    std::string GetModelName() override { return workFolder; }
    uint32_t StartTestPrint(const std::string& printFile) override
    {
        sentFiles.push_back(printFile);
        return send(printFile);
    }
};

}  // namespace testprint_test
