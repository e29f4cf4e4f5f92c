#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Button sets of a message box, in the numbering the message boxes use.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_YESNO = 0x4;

// One message the program shows in a message box: the string-resource id of
// its text, the buttons of its box and the resource's symbolic name.
struct MessageTableRow {
    uint32_t id;
    uint32_t style;
    std::string_view symbol;
};

extern const std::array<MessageTableRow, 104> MessageTable;

// The first row with the id; an id without a row gets an OK box and the
// empty symbol.
MessageTableRow LookupMessage(uint32_t messageId);
