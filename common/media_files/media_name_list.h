#pragma once

// Media-name lists of the media library (MEDIA_NAMES): the language codes
// of MIT and HMN files, the copy of a list for a write, and how a name
// travels between the library's text and the program's text of its
// language.

#include <cstdint>
#include <functional>
#include <string>

#include "common/model/media_name.h"
#include "src/quibmedia/qunbclMedia.h"

enum class LanguageCodeTable { Mit, Hmn };

// The code of a language id 0 to 9 in the table; null for any other id.
const char* LanguageCode(int32_t languageId, LanguageCodeTable table);
// The id of a code of the table; -1 for a code that is none of the ten.
int32_t LanguageIdOfCode(const std::string& code, LanguageCodeTable table);

// Wide buffers of the entries of a list built for a write, in wide
// characters with the terminator.
inline constexpr size_t kMediaNameCodeChars = 8;
inline constexpr size_t kMediaNameTextChars = 128;

// Copies `source` into the empty list `target` for a write: every entry
// (LANGUAGE_ALL) or the last entry of the language's code, each with a
// name buffer of 128 wide characters. False (and `target` empty) when a
// list is missing, both are one list, the language has no code or the
// source has no entry of it.
bool CopyMediaNameList(MEDIA_NAMES* target, const MEDIA_NAMES* source, int32_t languageId, LanguageCodeTable table);
// Frees what CopyMediaNameList put into the list and empties it.
void FreeMediaNameList(MEDIA_NAMES* list);

// Takes the names of a library list into the program: the English name
// always, the others when `languageId` is theirs or LANGUAGE_ALL, each
// converted to the 8-bit text of its language and handed to `store`. A
// later entry of a code replaces an earlier one; codes of no language and
// languages the list lacks are skipped. False when the list has entries but
// no entry array, a conversion fails or `store` refuses a name.
bool TakeMediaNames(const MEDIA_NAMES& list, int32_t languageId, LanguageCodeTable table,
                    const std::function<bool(int32_t, const std::string&)>& store);
// Puts the program's names into a list made by CopyMediaNameList for the
// same language: each entry of a selected language gets that language's
// name (empty when there is none); with LANGUAGE_ALL an entry of a code
// that is none of the ten gets the English name. False when a name does not
// convert or fit, or an entry has no name buffer.
bool FillMediaNames(MEDIA_NAMES& list, int32_t languageId, LanguageCodeTable table, const CMediaName& names);
