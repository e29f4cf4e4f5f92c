// The MiniPOP type decoded into its record, and the text helper of the
// MiniPOP functions. Used by the MiniPOP exports and by the reception of
// media-quality parameters.
#pragma once

#include <string>
#include <string_view>

#include "src/quibmedia/qunbclMedia.h"

namespace minipop {

// Decodes the prefix (read up to its first NUL) into the record and puts a
// copy of it (array new) into miniPopPrefix. 0; 1 a field that is not a
// number; 6 no record; 7 no memory. On failure miniPopPrefix is null.
int ConvertPrefixToMiniPopInfo(const char* text, MINIPOP_INFO* record);
// The same for the fields of the extended record; miniPopDirName stays.
int ConvertPrefixToMiniPopInfo(const char* text, MINIPOP_INFO_EX* record);

// A copy of `text` with every occurrence of `search` (not empty) replaced,
// the search going on behind each replacement.
std::string ReplaceAllText(std::string_view text, std::string_view search, std::string_view replacement);

}  // namespace minipop
