/*
 * Runs python3 as a second parser over files under test, builds the paths of the stub libraries in
 * the binary folder, and points the program at another XML library while a scope object lives.
 */
#include "tests/xml_access/xml_access_oracle.h"

#include "common/xml_access/xml_library.h"
#include "tests/support/test_support.h"

namespace xmlaccesstest {

namespace {

// Attributes are sorted so their order in the file does not matter, while child elements keep
// theirs. Text of an element that has children is not printed, so indentation does not show.
constexpr const char* kTreeScript = R"(
import sys
import xml.etree.ElementTree as ET

def walk(element, depth):
    line = "  " * depth + element.tag
    if element.attrib:
        line += " [" + " ".join(k + "=" + v for k, v in sorted(element.attrib.items())) + "]"
    if len(element) == 0:
        line += " = " + (element.text or "")
    print(line)
    for child in element:
        walk(child, depth + 1)

walk(ET.parse(sys.argv[1]).getroot(), 0)
)";

}  // namespace

std::string PythonTree(const std::filesystem::path& file)
{
    auto result = testsupport::RunCommand({"python3", "-c", kTreeScript, file.string()});
    return result.exitCode == 0 ? result.output : std::string();
}

std::filesystem::path StubLacking(const std::string& function)
{
    return testsupport::BinaryFolder() / ("libxml_access_stub_without_" + function + ".so");
}

ScopedXmlLibrary::ScopedXmlLibrary(const std::filesystem::path& file)
{
    SetXmlLibraryFileForTesting(file);
}

ScopedXmlLibrary::~ScopedXmlLibrary()
{
    // Clears the setting instead of restoring an earlier one, so these objects must not be nested.
    SetXmlLibraryFileForTesting(std::nullopt);
}

}  // namespace xmlaccesstest
