/*
 * Shortens UTF-8 text to a limit counted in UTF-16 units.
 */
#include "src/admutil/text_units.h"

namespace admutil {

std::string_view CutToUnits(std::string_view text, size_t maxUnits)
{
    size_t units = 0;
    size_t end = 0;
    while (end < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[end]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Four-byte characters need a surrogate pair, hence two units; a character cut off at the
        // text's end is dropped.
        const size_t need = length == 4 ? 2 : 1;
        if (units + need > maxUnits || length > text.size() - end) break;
        units += need;
        end += length;
    }
    return text.substr(0, end);
}

}  // namespace admutil
