// Outside readings of the files the program's XML access writes, and the
// library stand-ins it is tested with.
#pragma once

#include <filesystem>
#include <string>

#include "tests/xmlpxd/xml_oracle.h"

namespace xmlaccesstest {

// The element tree as python3's xml.etree reads it: one line per element,
// indented two blanks per level, "tag [name=value ...]" and, for an element
// without children, " = text". Empty when python cannot parse the file.
std::string PythonTree(const std::filesystem::path& file);

// A stand-in XML library lacking `function`.
std::filesystem::path StubLacking(const std::string& function);

// Loads the XML library from `file` for the life of the object.
class ScopedXmlLibrary {
public:
    explicit ScopedXmlLibrary(const std::filesystem::path& file);
    ~ScopedXmlLibrary();
    ScopedXmlLibrary(const ScopedXmlLibrary&) = delete;
    ScopedXmlLibrary& operator=(const ScopedXmlLibrary&) = delete;
};

}  // namespace xmlaccesstest
