#pragma once

// Texts whose limits the interfaces count in UTF-16 units.

#include <string>
#include <string_view>

namespace admutil {

// The longest prefix of text that takes at most maxUnits UTF-16 units and
// ends on a character boundary.
std::string_view CutToUnits(std::string_view text, size_t maxUnits);

// Copies text into a fixed field, cut so that it keeps at most maxUnits
// units and fits the field with its NUL.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text, size_t maxUnits)
{
    text = CutToUnits(text, maxUnits);
    // A unit takes at most three bytes.
    if (text.size() >= N) text = CutToUnits(text, (N - 1) / 3);
    text.copy(field, text.size());
    field[text.size()] = '\0';
}

}  // namespace admutil
