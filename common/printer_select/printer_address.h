#pragma once

// The printer-by-address dialog's logic: the two address forms it accepts,
// the address it offers from last time ("IPAddress") and what OK hands the
// search.

#include <array>
#include <cstdint>
#include <string>

// Four groups of one to three decimal digits joined by dots; the value of a
// group is not checked.
bool IsIPv4Address(const std::string& text);
// Two to seven colons, groups of at most four hexadecimal digits (blanks
// after a group are ignored), eight groups or one "::" run.
bool IsIPv6Address(const std::string& text);

// The four fields of the IPv4 address control after an edit put `typed`
// into field `field` (typed, pasted or dropped in): up to three digits stay
// in a field; a dot ends a field that holds a digit and the rest goes on
// into the next one, as does a fourth digit; anything else is dropped, and
// a field above 255 holds 255. `focus` is the field the typing goes on in:
// the one after a field just filled with its third digit.
struct Ipv4FieldEdit {
    std::array<std::string, 4> fields;
    int focus = 0;
};
Ipv4FieldEdit SpreadIpv4Text(const std::array<std::string, 4>& fields, int field, const std::string& typed);

class SelectPrinterPresenter {
public:
    enum class Kind { IPv4, IPv6 };
    struct Preset {
        Kind kind = Kind::IPv4;
        std::string ipv4;  // for the IPv4 fields, as stored
        std::string ipv6;  // for the edit box
    };
    // What the dialog shows when it opens, from the stored "IPAddress".
    static Preset LoadPreset();

    // OK is possible: every IPv4 field holds a number and not all are
    // zero (an incomplete address would search for an address nobody
    // typed), or a valid IPv6 text.
    static bool CanAccept(Kind kind, const std::array<std::string, 4>& ipv4Fields, const std::string& ipv6Text);

    // OK: false with the message to show (the dialog stays open); true with
    // the search type (1 or 2) and the address, which is remembered.
    static bool Accept(Kind kind, const std::array<std::string, 4>& ipv4Fields, const std::string& ipv6Text,
                       int* searchType, std::string* address, uint32_t* messageId);
};
