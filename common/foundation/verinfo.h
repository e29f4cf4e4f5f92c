#pragma once

// The program's own version strings for the About box. They are compiled in
// (the generated version header) in place of a version resource.

#include <map>
#include <string>

// The string table of the program's version information, by name
// ("LegalCopyright" ...).
struct VersionResource {
    std::map<std::string, std::string> strings;
};

const VersionResource& ProgramVersionResource();

// The "LegalCopyright" string of `versionData`; false (and a log record)
// when there is no block or no such string.
bool QueryVersionString(const VersionResource* versionData, std::string& out);
// The program's own "LegalCopyright".
bool viGetInfoString(std::string& out);
