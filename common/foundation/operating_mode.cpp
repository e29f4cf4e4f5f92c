/*
 * Settles whether the program runs in mode 0 or 1 and keeps the answer in one atomic integer.
 * Probe and ProbeBesideProgram differ only in how they load the library; both pass it to
 * ProbeLibrary, which gives up with 0 at the first check that fails. Probing stores nothing:
 * GetMode reports 0 until SetMode is given the result.
 */
#include "common/foundation/operating_mode.h"

#include <atomic>
#include <cstring>

#include "common/foundation/program_libraries.h"

namespace OperatingMode {

namespace {
std::atomic<int> currentMode{0};

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int ProbeLibrary(platform::DynamicLibrary& library)
{
    if (!library.IsLoaded()) return 0;
    auto* identify = library.Function<CompanionIdentifyFn>(kCompanionIdentifyExport);
    auto* query = library.Function<CompanionQueryFn>(kCompanionQueryExport);
    if (identify == nullptr || query == nullptr) return 0;

    char identifier[37] = {};
    identify(identifier, sizeof identifier, 0, 0, 0, 0);
    // The library fills the buffer and ParseGuid takes its length with strlen, so the last byte is
    // forced to NUL.
    identifier[sizeof identifier - 1] = '\0';
    uint8_t theirs[16];
    uint8_t ours[16];
    // Both sides are compared as bytes, so upper and lower case digits match.
    if (!ParseGuid(identifier, theirs) || !ParseGuid(kCompanionIdentifier, ours)) return 0;
    if (std::memcmp(theirs, ours, sizeof ours) != 0) return 0;

    uint32_t flag = 0;
    return query(0, 0, &flag, 0, 0, 0) == kCompanionAnswerCode && flag != 0 ? 1 : 0;
}

}  // namespace

int GetMode()
{
    return currentMode.load();
}

void SetMode(int mode)
{
    currentMode.store(mode == 1 ? 1 : 0);
}

bool ParseGuid(const char* text, uint8_t (&out)[16])
{
    if (text == nullptr || std::strlen(text) != 36) return false;
    size_t byte = 0;
    // The digit pairs make 4+2+2+2+6 = 16 bytes, and the length check keeps i + 1 inside the text.
    // "6f" becomes 6 * 16 + 15 = 111.
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out[byte++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    return byte == 16;
}

int Probe(const std::filesystem::path& file)
{
    platform::DynamicLibrary library(file);
    return ProbeLibrary(library);
}

int ProbeBesideProgram()
{
    platform::DynamicLibrary library = LoadProgramLibrary(kCompanionLibraryName);
    return ProbeLibrary(library);
}

}  // namespace OperatingMode
