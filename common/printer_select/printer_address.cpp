/*
 * Checks and edits the printer address a user types, in IPv4 or IPv6 form, and carries the last
 * accepted one through the registry. SpreadIpv4Text distributes typed or pasted text over the four
 * IPv4 fields, CanAccept judges the result, and Accept turns it into a search type and an address
 * text. The text Accept stores is what LoadPreset classifies again at the next opening, so both
 * sides depend on the same two address checks.
 */
#include "common/printer_select/printer_address.h"

#include <cctype>
#include <cstdio>
#include <regex>
#include <vector>

#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/string_conversion.h"

namespace {

constexpr uint32_t kUnexpected = 1329;

// Takes a copy, so the stripped blanks stay in the caller's text. An empty group passes, which is
// why IsIPv6Address tests for emptiness itself.
bool IsHexGroup(std::string group)
{
    while (!group.empty() && std::isspace(static_cast<unsigned char>(group.back()))) group.pop_back();
    if (group.size() > 4) return false;
    for (char c : group) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::vector<std::string> SplitAtColons(const std::string& text)
{
    // Starts with one group, so the result is never empty: n colons give n + 1 groups, and "::1"
    // gives "", "", "1".
    std::vector<std::string> groups(1);
    for (char c : text) {
        if (c == ':')
            groups.emplace_back();
        else
            groups.back() += c;
    }
    return groups;
}

constexpr size_t kFieldDigits = 3;

bool IsDigits(const std::string& text)
{
    // The length limit also protects std::stoi: at most 999 reaches it, so it can neither throw
    // nor overflow.
    if (text.empty() || text.size() > kFieldDigits) return false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

int FieldValue(const std::string& text)
{
    return IsDigits(text) ? std::stoi(text) : 0;
}

}  // namespace

Ipv4FieldEdit SpreadIpv4Text(const std::array<std::string, 4>& fields, int field, const std::string& typed)
{
    // An out-of-range field number is pulled to 0 or 3 before it is used as an index.
    Ipv4FieldEdit edit{fields, field < 0 ? 0 : field > 3 ? 3 : field};
    // Typing "1921" into field 0 puts "192" there; the fourth digit closes that field and starts
    // field 1 with "1", where the focus ends. Typing "300" stores "255" and moves the focus to
    // field 1.
    size_t current = static_cast<size_t>(edit.focus);
    std::string digits;
    bool lastWasDigit = false;
    // Stores the collected digits in the current field and steps on. After field 3 `current` is 4,
    // which is no valid index, so callers test it before going on.
    const auto finish = [&] {
        if (IsDigits(digits) && std::stoi(digits) > 255) digits = "255";
        edit.fields[current] = digits;
        digits.clear();
        ++current;
    };
    for (char c : typed) {
        if (current > 3) break;
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            if (digits.size() == kFieldDigits) {
                finish();
                // A fourth digit after the last field has no place to go; it and the rest of the
                // text are dropped.
                if (current > 3) break;
            }
            digits += c;
            lastWasDigit = true;
        } else if (c == '.') {
            // A dot in an empty field does not skip it.
            if (!digits.empty()) finish();
            lastWasDigit = false;
        }
    }
    if (current <= 3) {
        // The field the text ended in keeps what was typed into it; a
        // field reached by a dot and left empty keeps its own text, which
        // the next key replaces.
        const bool reached = current != static_cast<size_t>(edit.focus);
        if (!reached || !digits.empty()) {
            // Worked out before finish(), which empties `digits` and advances `current`. Because
            // finish() always advances, the focus is set from the saved `at`: "12" stays in its
            // field, "123" moves on unless it is field 3.
            const bool full = digits.size() == kFieldDigits && lastWasDigit;
            const size_t at = current;
            finish();
            current = full && at < 3 ? at + 1 : at;
        }
    }
    edit.focus = static_cast<int>(current > 3 ? 3 : current);
    return edit;
}

bool IsIPv4Address(const std::string& text)
{
    // Static, so the expression is compiled once. regex_match needs the whole text to fit, so
    // blanks or a port after the address fail.
    static const std::regex form("(([0-9][0-9]?[0-9]?)\\.){3}[0-9][0-9]?[0-9]?", std::regex::ECMAScript);
    return std::regex_match(text, form);
}

bool IsIPv6Address(const std::string& text)
{
    const std::vector<std::string> groups = SplitAtColons(text);
    // The limits leave three to eight groups, so groups[1] exists below. "fe80::1" splits into
    // "fe80", "", "1": the left scan stops at index 1, position 1, and the right scan then checks
    // "1".
    const size_t colons = groups.size() - 1;
    if (colons < 2 || colons > 7) return false;

    // From the left: a leading colon is the start of a "::" at position 0.
    size_t position = 0;
    size_t index = 0;
    if (groups[0].empty()) {
        if (!groups[1].empty()) return false;  // ":1..." is a lone colon
        index = 1;                             // the run starts at position 0
    } else {
        for (; index < groups.size(); ++index, ++position) {
            if (groups[index].empty()) break;
            if (!IsHexGroup(groups[index])) return false;
        }
        // Without an empty group nothing can stand for missing groups, so "1:2:3" fails and
        // "1:2:3:4:5:6:7:8" passes.
        if (index == groups.size()) return groups.size() == 8;  // no run: eight full groups
        if (position == 7) return false;                        // empty group at position 7
    }
    // `index` is the first empty group of the run; the rest is read from
    // the right down to it.
    const size_t runIndex = index;
    const size_t runPosition = position;
    if (runIndex + 1 < groups.size() && groups[runIndex + 1].empty()) {
        // "::" followed by the end of the text is the only double empty
        // group allowed ("1::", "::").
        if (runIndex + 2 != groups.size()) return false;
        return true;
    }
    size_t right = 7;
    for (size_t i = groups.size() - 1; i > runIndex; --i) {
        if (right <= runPosition) return false;  // more groups than room
        // A second "::" shows up here as an empty group, so "1::2::3" fails. A dotted IPv4 tail or
        // a zone suffix fails the hexadecimal check.
        if (groups[i].empty() || !IsHexGroup(groups[i])) return false;
        --right;
    }
    return true;
}

SelectPrinterPresenter::Preset SelectPrinterPresenter::LoadPreset()
{
    Preset preset;
    std::string stored;
    if (!ReadRegString(platform::Hive::CurrentUser, kProductUserKey, kRegIpAddress, &stored)) {
        TVL_APP_LOG(APP_LOG_INFO, 0, "fail LoadIPAddressFromRegistry");
        return preset;
    }
    std::string address;
    if (!WStringToString(stored, address)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ConvertWideCharToMultChar address=%s", stored.c_str());
        // An empty address matches neither form, so the dialog opens with blank IPv4 fields, as it
        // does when the stored text is no address.
        address.clear();
    }
    if (IsIPv4Address(address)) {
        preset.ipv4 = address;
    } else if (IsIPv6Address(address)) {
        preset.kind = Kind::IPv6;
        preset.ipv6 = address;
    }
    return preset;
}

bool SelectPrinterPresenter::CanAccept(Kind kind, const std::array<std::string, 4>& ipv4Fields,
                                       const std::string& ipv6Text)
{
    if (kind == Kind::IPv6) return IsIPv6Address(ipv6Text);
    bool nonZero = false;
    for (const std::string& field : ipv4Fields) {
        // A single empty field is enough to refuse, so "10", "0", "0", "" fails, while "0", "0",
        // "0", "1" passes.
        if (!IsDigits(field)) return false;
        if (FieldValue(field) != 0) nonZero = true;
    }
    return nonZero;
}

// On failure only `messageId` is written, on success only `searchType` and `address`.
bool SelectPrinterPresenter::Accept(Kind kind, const std::array<std::string, 4>& ipv4Fields,
                                    const std::string& ipv6Text, int* searchType, std::string* address,
                                    uint32_t* messageId)
{
    std::string text;
    int type = 1;
    if (kind == Kind::IPv4) {
        if (!CanAccept(kind, ipv4Fields, ipv6Text)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckIPv4Address");
            *messageId = kUnexpected;
            return false;
        }
        char buffer[64];
        // Going through numbers drops leading zeros: "010" becomes 10. Four values of up to three
        // digits need at most 16 characters with the terminator.
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", FieldValue(ipv4Fields[0]), FieldValue(ipv4Fields[1]),
                      FieldValue(ipv4Fields[2]), FieldValue(ipv4Fields[3]));
        text = buffer;
    } else {
        if (!IsIPv6Address(ipv6Text)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckIPv6Address");
            *messageId = kUnexpected;
            return false;
        }
        type = 2;
        text = ipv6Text;
    }
    std::string narrow;
    if (!WStringToString(text, narrow)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParseIPAddress");
        *messageId = kUnexpected;
        return false;
    }
    *searchType = type;
    *address = narrow;
    // Failing to remember the address is only logged; the search can still go ahead with it.
    if (!WriteProductRegString(kRegIpAddress, text.c_str()))
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SaveIPAddressToRegistry address=%s", text.c_str());
    return true;
}
