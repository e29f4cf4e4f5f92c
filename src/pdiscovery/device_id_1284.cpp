/*
 * Splits a device ID text into a key-ordered map, answers questions about model, serial number and
 * command set from it, and converts it to a C-style list for callers. Parse fills the map that the
 * getters read; BuildDeviceIdKeyList copies such a map into separately allocated memory, which
 * FreeDeviceIdKeyList must release. ParseDeviceIdFlags works on that list alone and needs no
 * parser object.
 */
#include "src/pdiscovery/device_id_1284.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "platform/text.h"
#include "src/shared/admbase.h"

namespace pdiscovery {

namespace {

// Stops at the first comma-separated piece that satisfies the predicate. Pieces are compared
// whole, so a longer word that merely contains the wanted one does not match.
template <class Match>
bool AnyPiece(const char* value, Match match)
{
    std::vector<std::string> pieces;
    admbase::SplitString(value, ',', pieces);
    for (const std::string& piece : pieces) {
        if (match(piece)) return true;
    }
    return false;
}

// Allocated with malloc to pair with the free calls in FreeDeviceIdKeyList; null when memory runs
// out.
char* CopyText(const std::string& text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

// For example, U+10000 sorts before U+FF01 here, because its first UTF-16 unit is 0xD800, while
// its UTF-8 bytes would place it after.
bool Utf16KeyLess::operator()(const std::string& a, const std::string& b) const
{
    // UTF-8 byte order is code-point order, which differs from UTF-16 unit
    // order only where characters above U+FFFF meet U+E000..U+FFFF.
    return platform::Utf8ToUtf16(a) < platform::Utf8ToUtf16(b);
}

// "MDL:A:1;CMD:ULVO" yields the single field MDL with value "A:1": only the first colon splits,
// and the CMD part lacks its closing semicolon. Earlier fields are dropped even when the new text
// is null.
void CDeviceID1284::Parse(const char* text)
{
    map_.clear();
    if (text == nullptr) return;
    std::string_view rest(text);
    for (size_t end = rest.find(';'); end != std::string_view::npos; end = rest.find(';')) {
        std::string_view field = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        size_t colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        map_[std::string(field.substr(0, colon))] = std::string(field.substr(colon + 1));
    }
}

// Presence decides, not content: with "MODEL:;MDL:X;" the empty MODEL value is returned and MDL is
// not consulted.
std::string CDeviceID1284::ValueOf(const char* key, const char* fallbackKey) const
{
    if (auto it = map_.find(key); it != map_.end()) return it->second;
    if (auto it = map_.find(fallbackKey); it != map_.end()) return it->second;
    return {};
}

std::string CDeviceID1284::GetModel() const
{
    return ValueOf("MODEL", "MDL");
}

std::string CDeviceID1284::GetSerialNumber() const
{
    return ValueOf("SERIALNUMBER", "PSE");
}

std::string CDeviceID1284::GetCommandSet() const
{
    return ValueOf("COMMAND SET", "CMD");
}

bool CDeviceID1284::IsUlvoPrinter() const
{
    return AnyPiece(GetCommandSet().c_str(), [](const std::string& piece) { return platform::EqualsNoCase(piece, "ULVO"); });
}

DeviceIdKeyList* BuildDeviceIdKeyList(const DeviceIdMap& map)
{
    if (map.empty()) return nullptr;
    auto* list = static_cast<DeviceIdKeyList*>(std::calloc(1, sizeof(DeviceIdKeyList)));
    if (list == nullptr) return nullptr;
    list->entries = static_cast<DeviceIdKeyValue*>(std::calloc(map.size(), sizeof(DeviceIdKeyValue)));
    if (list->entries == nullptr) {
        std::free(list);
        return nullptr;
    }
    for (const auto& [key, value] : map) {
        DeviceIdKeyValue& entry = list->entries[list->count];
        entry.key = CopyText(key);
        entry.value = CopyText(value);
        // Counted before the null check so that the cleanup below also frees an entry of which
        // only one copy succeeded.
        ++list->count;
        if (entry.key == nullptr || entry.value == nullptr) {
            FreeDeviceIdKeyList(&list);
            return nullptr;
        }
    }
    return list;
}

void FreeDeviceIdKeyList(DeviceIdKeyList** list)
{
    if (list == nullptr || *list == nullptr) return;
    if ((*list)->entries != nullptr) {
        for (int32_t i = 0; i < (*list)->count; ++i) {
            std::free((*list)->entries[i].key);
            std::free((*list)->entries[i].value);
        }
        std::free((*list)->entries);
    }
    std::free(*list);
    *list = nullptr;
}

int ParseDeviceIdFlags(const DeviceIdKeyList* list)
{
    if (list == nullptr || list->entries == nullptr) return 0;
    int result = 0;
    // Both command set keys are examined until one lists ULVO, so CMD can still set the bit when
    // COMMAND SET does not. The comparison is case-sensitive, unlike IsUlvoPrinter.
    for (int32_t i = 0; i < list->count; ++i) {
        const DeviceIdKeyValue& entry = list->entries[i];
        if (entry.key == nullptr || entry.value == nullptr) continue;
        if (std::strcmp(entry.key, "COMMAND SET") != 0 && std::strcmp(entry.key, "CMD") != 0) continue;
        if (AnyPiece(entry.value, [](const std::string& piece) { return piece == "ULVO"; })) {
            result |= PD_DEVICE_ID_ULVO;
            break;
        }
    }
    // Only the first usable VKM entry counts. The two names differ by their last letter and are
    // matched exactly, so "DRNQ,DRNQu" sets both bits and either name alone sets one.
    for (int32_t i = 0; i < list->count; ++i) {
        const DeviceIdKeyValue& entry = list->entries[i];
        if (entry.key == nullptr || entry.value == nullptr || std::strcmp(entry.key, "VKM") != 0) continue;
        if (AnyPiece(entry.value, [](const std::string& piece) { return piece == "DRNQ"; }))
            result |= PD_DEVICE_ID_DRNQ;
        if (AnyPiece(entry.value, [](const std::string& piece) { return piece == "DRNQu"; }))
            result |= PD_DEVICE_ID_DRNQU;
        break;
    }
    return result;
}

}  // namespace pdiscovery
