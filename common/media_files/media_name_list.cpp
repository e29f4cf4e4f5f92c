/*
 * Moves media names between the library's MEDIA_NAMES lists and the program's text, for MIT and
 * HMN files alike. One table ties a language id to its code in either kind of file, and the
 * lookups in both directions go through it. Reading hands the wanted names to a callback, while
 * writing converts names into the buffers of entries that already exist. A list can also be
 * deep-copied, whole or for one language; such a copy owns its memory and is released with
 * FreeMediaNameList.
 */
#include "common/media_files/media_name_list.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "common/foundation/string_conversion.h"
#include "common/media_files/media_file_parser.h"

namespace {

struct LanguageCodeRow {
    int32_t languageId;
    const char* mitCode;
    const char* hmnCode;
};

// The row order is also the order in which TakeMediaNames stores names. LANGUAGE_ALL has no row,
// so callers handle it before a lookup.
constexpr LanguageCodeRow kLanguageCodes[] = {
    {LANGUAGE_JP, "JP", "JP"}, {LANGUAGE_EN, "EN", "EN"}, {LANGUAGE_FR, "FR", "FR"},
    {LANGUAGE_IT, "IT", "IT"}, {LANGUAGE_DE, "DE", "DE"}, {LANGUAGE_ES, "ES", "ES"},
    {LANGUAGE_RU, "RU", "RU"}, {LANGUAGE_SC, "SC", "SC"}, {LANGUAGE_KO, "KO", "KO"},
    {LANGUAGE_PT_BR, "PT_BR", "PT"},
};

const char* CodeOf(const LanguageCodeRow& row, LanguageCodeTable table)
{
    return table == LanguageCodeTable::Mit ? row.mitCode : row.hmnCode;
}

// Japanese, Chinese and Korean names go through their runtime locale; the
// others through the ANSI code page.
const char* RuntimeLocale(int32_t languageId)
{
    if (languageId != LANGUAGE_JP && languageId != LANGUAGE_SC && languageId != LANGUAGE_KO) return nullptr;
    for (const LanguageLocaleRow& row : LanguageLocaleTable) {
        if (row.languageId == languageId) return row.locale;
    }
    // A language without a row in the locale table ends up with the ANSI code page, because both
    // converters read null that way.
    return nullptr;
}

bool ToProgramText(int32_t languageId, const char* wide, std::string& text)
{
    if (RuntimeLocale(languageId) != nullptr) return WStringToStringByLanguage(wide, text, languageId);
    return WCharToAcpString(wide, text);
}

bool ToLibraryText(int32_t languageId, const std::string& text, char* buffer)
{
    // The limit is counted in wide characters, so the buffer must have room for
    // kMediaNameTextChars of them.
    size_t size = kMediaNameTextChars;
    if (const char* locale = RuntimeLocale(languageId)) return ParseStringToWCharArray(text.c_str(), buffer, &size, locale);
    return AcpStringToWCharArray(text.c_str(), buffer, &size);
}

std::string EntryCode(const MEDIA_NAME_ELEMENT& entry)
{
    // The length is bounded by the array, so a code that fills it without a terminator is still
    // read correctly.
    return std::string(entry.language, strnlen(entry.language, sizeof entry.language));
}

bool CopyEntry(MEDIA_NAME_ELEMENT& target, const MEDIA_NAME_ELEMENT& source)
{
    const std::string code = EntryCode(source);
    // The copy needs room for its terminator, so a code that fills the whole array is refused.
    if (code.size() >= sizeof target.language) return false;
    std::memcpy(target.language, code.c_str(), code.size() + 1);
    // Every copy gets a full-size zeroed buffer, whatever the length of its name; a null source
    // name therefore becomes an empty text.
    target.name = static_cast<char*>(std::calloc(kMediaNameTextChars * kWideCharBytes, 1));
    if (target.name == nullptr) return false;
    if (source.name != nullptr) {
        // The library's text is already wide: only its length is checked.
        if (platform::Utf16Length(source.name) + 1 > kMediaNameTextChars) return false;
        std::memcpy(target.name, source.name, std::strlen(source.name) + 1);
    }
    return true;
}

}  // namespace

const char* LanguageCode(int32_t languageId, LanguageCodeTable table)
{
    for (const LanguageCodeRow& row : kLanguageCodes) {
        if (row.languageId == languageId) return CodeOf(row, table);
    }
    return nullptr;
}

int32_t LanguageIdOfCode(const std::string& code, LanguageCodeTable table)
{
    for (const LanguageCodeRow& row : kLanguageCodes) {
        if (code == CodeOf(row, table)) return row.languageId;
    }
    return -1;
}

bool CopyMediaNameList(MEDIA_NAMES* target, const MEDIA_NAMES* source, int32_t languageId, LanguageCodeTable table)
{
    // Copying a list onto itself is refused because the target is cleared first, which would wipe
    // the source. That clearing frees nothing, so the target must not own memory on entry.
    if (target == nullptr || source == nullptr || target == source) return false;
    *target = MEDIA_NAMES{};
    const auto fail = [target] {
        FreeMediaNameList(target);
        return false;
    };
    if (source->format_version != nullptr) {
        target->format_version = strdup(source->format_version);
        if (target->format_version == nullptr) return fail();
    }
    if (source->count != 0 && source->items == nullptr) return fail();

    if (languageId == LANGUAGE_ALL) {
        // An empty list is a valid whole copy. Returning here also avoids a zero-size calloc,
        // whose permitted null result would look like a failed allocation.
        if (source->count == 0) return true;
        target->items = static_cast<MEDIA_NAME_ELEMENT*>(std::calloc(source->count, sizeof(MEDIA_NAME_ELEMENT)));
        if (target->items == nullptr) return fail();
        for (uint32_t i = 0; i < source->count; ++i) {
            // Counted before it is filled, so that when CopyEntry fails after allocating the name,
            // fail() frees that buffer too.
            ++target->count;
            if (!CopyEntry(target->items[i], source->items[i])) return fail();
        }
        return true;
    }

    const char* code = LanguageCode(languageId, table);
    if (code == nullptr) return fail();
    const MEDIA_NAME_ELEMENT* found = nullptr;
    for (uint32_t i = 0; i < source->count; ++i) {
        // There is no break, so the last of several entries with the same code wins, as it does in
        // TakeMediaNames.
        if (EntryCode(source->items[i]) == code) found = &source->items[i];
    }
    if (found == nullptr) return fail();
    target->items = static_cast<MEDIA_NAME_ELEMENT*>(std::calloc(1, sizeof(MEDIA_NAME_ELEMENT)));
    if (target->items == nullptr) return fail();
    target->count = 1;
    if (!CopyEntry(target->items[0], *found)) return fail();
    return true;
}

// Uses std::free throughout, so it fits lists whose memory came from the malloc family, as in
// CopyMediaNameList. The final reset makes a second call on the same list harmless.
void FreeMediaNameList(MEDIA_NAMES* list)
{
    if (list == nullptr) return;
    std::free(list->format_version);
    if (list->items != nullptr) {
        for (uint32_t i = 0; i < list->count; ++i) std::free(list->items[i].name);
    }
    std::free(list->items);
    *list = MEDIA_NAMES{};
}

bool TakeMediaNames(const MEDIA_NAMES& list, int32_t languageId, LanguageCodeTable table,
                    const std::function<bool(int32_t, const std::string&)>& store)
{
    if (list.count != 0 && list.items == nullptr) return false;
    std::map<std::string, const char*> byCode;
    // Indexing by code lets a later duplicate replace an earlier one. A null name is only an error
    // if its language is wanted.
    for (uint32_t i = 0; i < list.count; ++i) byCode[EntryCode(list.items[i])] = list.items[i].name;

    for (const LanguageCodeRow& row : kLanguageCodes) {
        // English is taken along with any request: asking for LANGUAGE_DE stores English, then
        // German.
        const bool wanted = row.languageId == LANGUAGE_EN || languageId == row.languageId || languageId == LANGUAGE_ALL;
        if (!wanted) continue;
        auto entry = byCode.find(CodeOf(row, table));
        // A language the list lacks is skipped, English included, and the result is still true.
        if (entry == byCode.end()) continue;
        std::string text;
        if (entry->second == nullptr || !ToProgramText(row.languageId, entry->second, text)) return false;
        // Names stored before a failure are not taken back.
        if (!store(row.languageId, text)) return false;
    }
    return true;
}

bool FillMediaNames(MEDIA_NAMES& list, int32_t languageId, LanguageCodeTable table, const CMediaName& names)
{
    if (list.count != 0 && list.items == nullptr) return false;
    for (uint32_t i = 0; i < list.count; ++i) {
        MEDIA_NAME_ELEMENT& entry = list.items[i];
        int32_t id = LanguageIdOfCode(EntryCode(entry), table);
        if (id < 0) {
            if (languageId != LANGUAGE_ALL) continue;
            // The replaced id selects both the English name and the English conversion for an
            // entry whose code is unknown.
            id = LANGUAGE_EN;
        } else if (languageId != LANGUAGE_ALL && languageId != id) {
            continue;
        }
        // Overwrites the entry's own buffer; no entry is added, so a requested language missing
        // from the list still gives true.
        if (entry.name == nullptr || !ToLibraryText(id, names.GetName(id), entry.name)) return false;
    }
    return true;
}

bool GetMitLanguageCode(int32_t languageId, std::string& code)
{
    const char* found = LanguageCode(languageId, LanguageCodeTable::Mit);
    // An unknown id leaves the caller's code untouched.
    if (found == nullptr) return false;
    code = found;
    return true;
}

bool GetHmnLanguageCode(int32_t languageId, std::string& code)
{
    const char* found = LanguageCode(languageId, LanguageCodeTable::Hmn);
    if (found == nullptr) return false;
    code = found;
    return true;
}
