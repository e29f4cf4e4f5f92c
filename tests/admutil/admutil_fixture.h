#pragma once

// A private machine for the administrative library's tests: settings
// roots, common data folder and lock folder in a temporary folder, the
// log of this process in a private file, and the usage-log stand-in.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "src/admutil/alm_session.h"
#include "src/admutil/usage_log.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace admutiltest {

struct AppInfoCall {
    std::string name;
    std::string name2;
    std::string xml;
};

// Member order matters: dir_ comes first because the paths put into the variables are built from
// it, and log_ comes last, so the variables are set before it is constructed. Destruction runs the
// other way, and the folder goes after the variables that point into it.
class Machine {
public:
    Machine()
        : config_("TVL_CONFIG_HOME", (dir_ / "user").string()),
          machine_("TVL_MACHINE_CONFIG_DIR", (dir_ / "machine").string()),
          common_("TVL_COMMON_DATA_DIR", (dir_ / "common").string()),
          locks_("TVL_LOCK_DIR", dir_.Path().string()),
          capture_("TVL_USAGE_LOG_CAPTURE", (dir_ / "usage-log.bin").string()),
          accept_("TVL_USAGE_LOG_ACCEPT", std::nullopt)
    {
    }

    platform::SettingsStore Registry() const { return platform::SettingsStore::Default(); }

    // Nothing is registered until a test calls this. Passing another path simulates a registration
    // that cannot be used.
    void RegisterUsageLog(const std::string& library = TVL_USAGE_LOG_STAND_IN) const
    {
        Registry().WriteString(platform::Hive::LocalMachine, USAGE_LOG_REGISTRY_KEY, USAGE_LOG_REGISTRY_VALUE,
                               library);
    }

    // The capture file is a run of zero-terminated texts, three to a call. "App\0App\0<x>\0" is
    // cut at 0, 4 and 8 and gives one call.
    std::vector<AppInfoCall> UsageLogCalls() const
    {
        std::vector<AppInfoCall> calls;
        std::error_code error;
        // No file means that no call was captured. The error_code overload turns a failed check
        // into the same answer instead of an exception.
        if (!std::filesystem::exists(dir_ / "usage-log.bin", error)) return calls;
        const std::string bytes = testsupport::ReadFile(dir_ / "usage-log.bin");
        std::vector<std::string> texts;
        size_t start = 0;
        for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            texts.push_back(bytes.substr(start, end - start));
        // The bound drops an incomplete group at the end: with five texts, i = 0 passes (2 < 5)
        // and i = 3 does not (5 < 5).
        for (size_t i = 0; i + 2 < texts.size(); i += 3) calls.push_back({texts[i], texts[i + 1], texts[i + 2]});
        return calls;
    }

    std::filesystem::path CommonFolder() const { return dir_ / "common"; }
    std::filesystem::path CountFolder() const { return CommonFolder() / "OxlenWQManage"; }
    std::filesystem::path CountFile(const std::string& application) const
    {
        return CountFolder() / (application + ".ini");
    }
    admutil::AlmEnvironment Alm() const { return admutil::AlmEnvironment::FromSystem(); }
    const std::filesystem::path& Folder() const { return dir_.Path(); }
    const faketransport::CapturedLog& Log() const { return log_; }

private:
    testsupport::TempDir dir_;
    testsupport::ScopedEnv config_;
    testsupport::ScopedEnv machine_;
    testsupport::ScopedEnv common_;
    testsupport::ScopedEnv locks_;
    testsupport::ScopedEnv capture_;
    testsupport::ScopedEnv accept_;
    faketransport::CapturedLog log_;
};

// Section `section` of INI files as Python's configparser reads them, keys
// with their case: key → value, one map per file (one run of Python).
inline std::vector<std::map<std::string, std::string>> ReadWithConfigParser(
    const std::vector<std::filesystem::path>& files, const std::string& section)
{
    // A line with a lone form feed closes the output of each file. strict=True makes Python fail
    // on a duplicate key or section, and a file that cannot be opened counts as empty.
    const std::string script =
        "import configparser, sys\n"
        "for name in sys.argv[2:]:\n"
        "    p = configparser.RawConfigParser(strict=True)\n"
        "    p.optionxform = str\n"
        "    p.read(name, encoding='utf-8')\n"
        "    for k, v in (p.items(sys.argv[1]) if p.has_section(sys.argv[1]) else []):\n"
        "        sys.stdout.write(k + '\\t' + v + '\\n')\n"
        "    sys.stdout.write('\\f\\n')\n";
    std::vector<std::string> argv{"python3", "-c", script, section};
    for (const auto& file : files) argv.push_back(file.string());
    const auto result = testsupport::RunCommand(argv);
    // One map is open from the start and each form feed opens the next, so two files leave three
    // maps and the last one is popped.
    std::vector<std::map<std::string, std::string>> maps(1);
    size_t start = 0;
    for (size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = result.output.substr(start, end - start);
        if (line == "\f") {
            maps.emplace_back();
            continue;
        }
        const size_t tab = line.find('\t');
        maps.back()[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
    }
    maps.pop_back();
    // An empty result stands for failure, so callers compare the size with the number of files
    // before they index.
    if (result.exitCode != 0 || maps.size() != files.size()) return {};
    return maps;
}

}  // namespace admutiltest
