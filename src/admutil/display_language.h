#pragma once

// The user's display language as a Windows language identifier, taken from
// the locale variables that choose message language (LC_ALL, LC_MESSAGES,
// LANG, first one set wins).

#include <cstdint>
#include <string_view>

namespace admutil {

// "ja_JP.UTF-8" → 0x0411, "pt_BR" → 0x0416, "de" → 0x0407. An unset, "C" or
// "POSIX" locale and a language without an identifier here give English
// (United States), 0x0409, as a system always has a display language.
uint16_t LangIdFromLocaleName(std::string_view locale);

uint16_t UserDisplayLanguage();

}  // namespace admutil
