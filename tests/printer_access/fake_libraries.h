#pragma once

// The recording stand-ins of the service libraries (fake_service_library.cpp,
// built into TVL_FAKE_CONNECTOR_DIR/full and, with every export missing,
// into .../hollow), made the connector's libraries for one test.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/foundation/program_libraries.h"
#include "platform/module_loader.h"

namespace testsupport {

inline const std::filesystem::path kFull = std::filesystem::path(TVL_FAKE_CONNECTOR_DIR) / "full";
inline const std::filesystem::path kHollow = std::filesystem::path(TVL_FAKE_CONNECTOR_DIR) / "hollow";

// The stand-ins of one folder, kept loaded so their records survive the
// connector's loading and freeing around each call.
class FakeLibraries {
public:
    explicit FakeLibraries(const std::filesystem::path& folder)
    {
        for (const char* name : {"qunbclPrint", "qunbclMaintenance", "qunbclMedia", "qunbclDevice", "qunmpu",
                                 "qunmpu2", "qunbclPDiscovery"}) {
            platform::DynamicLibrary& library = libraries_[name];
            library.Load(folder / ("lib" + std::string(name) + ".so"));
            if (auto* reset = library.Function<void()>("FakeReset")) reset();
        }
        SetProgramLibraryFolderForTesting(folder);
    }
    ~FakeLibraries() { SetProgramLibraryFolderForTesting(std::nullopt); }

    void SetResult(const char* library, const char* function, long result)
    {
        libraries_[library].Function<void(const char*, long)>("FakeSetResult")(function, result);
    }
    void SetText(const char* library, const char* key, const std::string& value)
    {
        libraries_[library].Function<void(const char*, const char*)>("FakeSetText")(key, value.c_str());
    }
    std::string Log(const char* library) { return libraries_[library].Function<const char*()>("FakeLog")(); }
    // The recorded calls of a function.
    std::vector<std::string> Calls(const char* library, const std::string& function)
    {
        std::vector<std::string> found;
        std::string log = Log(library);
        size_t start = 0;
        while (start < log.size()) {
            const size_t end = log.find('\n', start);
            const std::string line = log.substr(start, end - start);
            if (line.rfind(function + "|", 0) == 0) found.push_back(line);
            start = end + 1;
        }
        return found;
    }

private:
    std::map<std::string, platform::DynamicLibrary> libraries_;
};

}  // namespace testsupport
