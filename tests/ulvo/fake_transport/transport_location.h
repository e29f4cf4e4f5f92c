#pragma once

// Points the transport lookup of the current process somewhere else than the
// fake: the fake folder's "admbase.ini" names a machine settings value,
// which this sets in a private machine settings file for the object's
// lifetime. A folder receives the library's file name; a missing one makes
// the library missing.

#include <filesystem>
#include <string>

#include "platform/module_loader.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"

namespace faketransport {

class TransportLocation {
public:
    explicit TransportLocation(const std::filesystem::path& location)
        : env_("TVL_MACHINE_CONFIG_DIR", dir_.Path().string())
    {
        platform::SettingsStore store(dir_ / "user.ini", dir_ / "machine.ini");
        store.WriteString(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin\\Testing", "TransportLocation",
                          location.string());
    }

    // The transport that has only Initialize and Terminate.
    static std::filesystem::path Hollow() { return platform::ProgramFolder() / "hollow"; }

private:
    testsupport::TempDir dir_;
    testsupport::ScopedEnv env_;
};

}  // namespace faketransport
