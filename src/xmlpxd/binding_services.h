// What the XML binding needs from the rest of its library: where the XML
// library is, and where error records go. Test hooks redirect both.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace xmlbinding {

// Full path of the XML library ("qunbclxmlpxd.dll"); false when it cannot be
// formed.
bool FindXmlLibrary(std::filesystem::path& out);

// One error record (level "e") of the binding.
void WriteErrorRecord(const char* sourceFile, int line, uint32_t code, const char* message);

// Tests: load this file instead of looking the library up (nullopt: look up
// again).
void SetXmlLibraryForTesting(std::optional<std::filesystem::path> file);
// Tests: receive the error records instead of the logging client (nullptr:
// back to the client).
using ErrorRecordSink = std::function<void(uint32_t code, const std::string& message)>;
void SetErrorRecordSinkForTesting(ErrorRecordSink sink);

}  // namespace xmlbinding

#define XMLBINDING_ERROR(code, message) ::xmlbinding::WriteErrorRecord(__FILE__, __LINE__, (code), (message))
