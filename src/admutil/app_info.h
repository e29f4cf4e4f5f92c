#pragma once

// The application information handed to the usage-log library at the end of
// a usage-counter session: one XML element without declaration or line
// breaks,
//   <Application NAME="App"><FirstTime>2024-05-01</FirstTime>
//   <Version>3.0</Version><Print>000A</Print><Model>X</Model></Application>
// Values are escaped as XML text; a name that is not an XML name has its
// offending characters written as "_xHHHH_" (the character's code in hex,
// eight digits above U+FFFF), and
// "_" is written so when it would start such a sequence. Characters that XML
// cannot carry at all (most control characters) become U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/module_loader.h"
#include "platform/settings.h"
#include "src/admutil/usage_log.h"

namespace admutil {

std::string EscapeXmlText(std::string_view text);
std::string EncodeXmlName(std::string_view name);

// Builds the element piece by piece. A piece may take at most 2047 UTF-16
// units once escaped: a header piece that is longer fails the whole text, an
// item that is longer is left out.
class AppInfoBuilder {
public:
    AppInfoBuilder(std::string_view applicationName, std::string_view firstTime, std::string_view version);

    void AddCount(std::string_view name, uint64_t count);
    void AddText(std::string_view name, std::string_view value);
    // nullopt when a header piece did not fit.
    std::optional<std::string> Finish() const;

private:
    bool AddPiece(std::string_view name, const std::string& escapedValue);

    std::string text_;
    bool failed_ = false;
};

// The binding of the usage-log library: loaded from the path registered on
// the machine, kept loaded while the object lives.
class UsageLogLibrary {
public:
    // False when no library is registered, it cannot be loaded or it lacks
    // WriteAppInfoW.
    bool Load(const platform::SettingsStore& registry);
    bool IsLoaded() const { return write_ != nullptr; }
    // True when the library accepted the text.
    bool Send(const std::string& name, const std::string& name2, const std::string& xml) const;

private:
    platform::DynamicLibrary library_;
    PFN_WriteAppInfoW write_ = nullptr;
};

}  // namespace admutil
