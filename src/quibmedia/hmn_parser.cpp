/*
 * Moves media names, each tied to a language code, between XML documents and three kinds of
 * record, and edits them in existing files. The readers open a document, take its format version,
 * select the medianame_item elements and copy their text into malloc'd strings that the matching
 * Free function releases. HMN_DATA has one slot per table language, while the other two records
 * hold lists of code and name pairs. The writers change elements in the opened tree and save to
 * the same path as their last step, so an earlier failure leaves the file as it was. Status 4
 * means that something was not found, and some callers treat that as success.
 */
#include "src/quibmedia/hmn_parser.h"

#include <cstdlib>
#include <cstring>

#include "platform/text.h"
#include "src/quibmedia/text_compare.h"
#include "src/quibmedia/xml_handles.h"
#include "src/shared/comlib_log.h"

using mediaxml::NodeHandle;
using mediaxml::NodeList;
using mediaxml::OpenDocument;

namespace hmn {

namespace {

// Lookup, the languages mask and FreeHmnData all work from this table, so a name slot without a
// row here would be neither filled nor freed. Bits have to stay below 32 because the mask is a
// uint32_t: FR, bit 2, is mask value 4.
const Language kLanguages[] = {
    {"JP", 0, &HMN_DATA::name_jp},  {"EN", 1, &HMN_DATA::name_en},  {"FR", 2, &HMN_DATA::name_fr},
    {"DE", 3, &HMN_DATA::name_de},  {"IT", 4, &HMN_DATA::name_it},  {"ES", 5, &HMN_DATA::name_es},
    {"PT", 6, &HMN_DATA::name_pt},  {"NL", 7, &HMN_DATA::name_nl},  {"DA", 8, &HMN_DATA::name_da},
    {"NO", 9, &HMN_DATA::name_no},  {"SV", 10, &HMN_DATA::name_sv}, {"FI", 11, &HMN_DATA::name_fi},
    {"PL", 12, &HMN_DATA::name_pl}, {"CS", 13, &HMN_DATA::name_cs}, {"RU", 14, &HMN_DATA::name_ru},
    {"TR", 15, &HMN_DATA::name_tr}, {"AR", 16, &HMN_DATA::name_ar}, {"SC", 17, &HMN_DATA::name_sc},
    {"TC", 18, &HMN_DATA::name_tc}, {"KO", 19, &HMN_DATA::name_ko}, {"TH", 20, &HMN_DATA::name_th},
    {"ID", 21, &HMN_DATA::name_id},
};

constexpr size_t kShortNameBytes = 80;
// A language code fills at most 7 of the 8 UTF-16 units of its field.
constexpr size_t kLanguageUnits = 7;

}  // namespace

bool StoreLanguageCode(const std::string& code, char (&field)[MEDIA_NAME_LANGUAGE_SIZE])
{
    // Two limits apply because the text is kept as UTF-8 while the first is counted in UTF-16
    // units. Seven three-byte characters pass the unit test but need 21 bytes and a NUL. The >=
    // keeps a byte for that NUL, which the copy of size + 1 brings along.
    if (platform::Utf16Length(code) > kLanguageUnits || code.size() >= sizeof field) return false;
    std::memcpy(field, code.c_str(), code.size() + 1);
    return true;
}

// The result points into the static table, so callers never free it and may compare two results by
// address, as RemoveShortNames does.
const Language* FindLanguage(const std::string& code)
{
    for (const Language& language : kLanguages) {
        if (mediatext::EqualIgnoringCase(code, language.code)) return &language;
    }
    return nullptr;
}

bool ShortName(const std::string& name, std::string& out)
{
    if (!platform::IsValidUtf8(name)) return false;
    // The limit counts bytes, not characters: of a name in three-byte characters 26 fit, using 78
    // bytes, as a 27th would end at byte 81.
    out = std::string(platform::Utf8PrefixByBytes(name, kShortNameBytes));
    return true;
}

char* DuplicateText(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Frees the record itself too, so it must come from malloc or calloc. Slots never filled must be
// null, which free accepts.
void FreeHmnData(HMN_DATA* record)
{
    if (record == nullptr) return;
    std::free(record->format_version);
    for (const Language& language : kLanguages) std::free(record->*language.slot);
    std::free(record);
}

void FreeHmnData2(HMN_DATA2* record)
{
    if (record == nullptr) return;
    std::free(record->format_version);
    // Walks the whole fixed array and not just the first count entries, so unused entries must
    // hold a null name.
    for (MEDIA_NAME_ELEMENT& item : record->items) std::free(item.name);
    std::free(record);
}

void FreeMediaNames(MEDIA_NAMES* record)
{
    if (record == nullptr) return;
    std::free(record->format_version);
    // The array is null when the document had no items. ReadMediaNames raises count only after an
    // entry is complete, so entries past count own no name.
    if (record->items != nullptr) {
        for (uint32_t i = 0; i < record->count; ++i) std::free(record->items[i].name);
    }
    std::free(record->items);
    std::free(record);
}

}  // namespace hmn

// False means a null argument or no memory. A language outside the table is no error: the copy is
// dropped and true is returned, so one unknown element does not stop the reading of the others.
bool CHmnParser::SetMediaNameByLanguage(const char* name, const char* code, HMN_DATA* record)
{
    if (name == nullptr || code == nullptr || record == nullptr) return false;
    char* copy = hmn::DuplicateText(name);
    if (copy == nullptr) return false;
    const hmn::Language* language = hmn::FindLanguage(code);
    if (language == nullptr) {
        std::free(copy);
        return true;
    }
    // A second element of the same language replaces the first, so the last one in the document
    // wins and the earlier copy is not leaked.
    std::free(record->*language->slot);
    record->*language->slot = copy;
    return true;
}

int CHmnParser::ParseMediaNameItems(PNODE* nodes, unsigned int count, HMN_DATA* record)
{
    for (unsigned int i = 0; i < count; ++i) {
        std::string code;
        // An element whose language cannot be read is skipped, but a failure to read its name ends
        // the loop, with the names stored so far left in the record.
        if (GetAttributeValueByName(nodes[i], "language", code) != 0) continue;
        char* name = nullptr;
        int result = m_xmlpxd->GetElementValueString(nodes[i], name);
        if (result != 0) return result;
        bool stored = SetMediaNameByLanguage(name, code.c_str(), record);
        // The library's string is released with delete[], while the record keeps its own malloc'd
        // copy.
        delete[] name;
        if (!stored) return 1;
    }
    return 0;
}

// The record should come in zeroed, as format_version is overwritten without a free. After a
// failure it may be partly filled and still has to be freed by its owner.
int CHmnParser::GetDataFromFile(const char* path, HMN_DATA* record)
{
    if (path == nullptr || record == nullptr || m_xmlpxd == nullptr) return 2;
    OpenDocument document(*m_xmlpxd, path);
    if (document.get() == nullptr) return 1;

    std::string text;
    int result = GetElementValueByXPath(document.get(), "//format_version", text);
    // A missing version (4) leaves format_version null here, unlike CopyFormatVersion, which
    // stores an empty string.
    if (result == 0) {
        record->format_version = hmn::DuplicateText(text);
        if (record->format_version == nullptr) return 1;
    } else if (result != 4) {
        return result;
    }

    NodeList items(*this);
    if (SelectNodesByXPath(document.get(), "//medianame_item", items.nodes, items.count) != 0) return 1;
    result = ParseMediaNameItems(items.nodes, items.count, record);
    // Only 0 and 4 from the items pass through; other codes become 1. A failed selection just
    // above gives 1 as well, even for 4.
    return result == 0 || result == 4 ? result : 1;
}

int CHmnParser::RemoveShortNames(PNODE root, const hmn::Language& language)
{
    NodeList shorts(*this);
    int result = SelectNodesByXPathInElement(root, "medianame_item_short", shorts.nodes, shorts.count);
    // No short names at all means there is nothing to remove, which counts as success.
    if (result == 4) return 0;
    if (result != 0) return result;
    for (unsigned int i = 0; i < shorts.count; ++i) {
        std::string code;
        if (GetAttributeValueByName(shorts.nodes[i], "language", code) != 0) continue;
        // Comparing table entries instead of text makes the match ignore case, so "en" is removed
        // for EN. A code outside the table gives null and is left alone.
        if (hmn::FindLanguage(code) != &language) continue;
        result = m_xmlpxd->RemoveElement(shorts.nodes[i]);
        if (result != 0) return result;
    }
    return 0;
}

// Writes only to elements the file already has and adds none. With a mask of 6 (EN and FR) and a
// file that holds just an EN element, the mask comes back as 2.
int CHmnParser::SetDataToFile(const char* path, const HMN_DATA* record, uint32_t* languages)
{
    if (path == nullptr || record == nullptr || languages == nullptr || m_xmlpxd == nullptr) return 2;
    COMLIB_LOG(L'd', 0, "WriteHmnFile sequence start success");
    // The request is kept before the output is zeroed, so each failure from here on reports no
    // language as written. The argument check above returns with the mask untouched.
    const uint32_t wanted = *languages;
    *languages = 0;

    OpenDocument document(*m_xmlpxd, path);
    if (document.get() == nullptr) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(document.error()), "fail xmlparser CreateDocByFile");
        return document.error() != 0 ? document.error() : 1;
    }
    int result = 0;
    {
        int error = 0;
        NodeHandle root(*m_xmlpxd, m_xmlpxd->GetDocumentElement(document.get(), &error));
        if (error != 0 || root.node == nullptr) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(error), "fail xmlparser GetDocumentElement");
            result = error != 0 ? error : 1;
        }
        NodeList items(*this);
        // Any nonzero code, 4 for no items included, skips both the loop and the save and is
        // returned.
        if (result == 0) result = SelectNodesByXPathInElement(root.node, "medianame_item", items.nodes, items.count);

        uint32_t written = 0;
        for (unsigned int i = 0; i < items.count && result == 0; ++i) {
            std::string code;
            if (GetAttributeValueByName(items.nodes[i], "language", code) != 0) continue;
            const hmn::Language* language = hmn::FindLanguage(code);
            if (language == nullptr || (wanted & (1u << language->bit)) == 0) continue;
            // A language the record has no name for stays as the file has it.
            const char* name = record->*language->slot;
            if (name == nullptr) continue;
            result = m_xmlpxd->SetElementValue(items.nodes[i], "", 0);
            if (result == 0) result = m_xmlpxd->SetElementValue(items.nodes[i], name, 1);
            if (result != 0) {
                // The name may be emptied already: nothing of this write is saved.
                COMLIB_LOG(L'e', static_cast<uint32_t>(result), "fail xmlparser SetElementValue");
                break;
            }
            // The bit is collected locally and reaches the caller only after a successful save.
            written |= 1u << language->bit;
            // The old short name would no longer fit the new name, so it is taken out rather than
            // rewritten as UpdateShortName does. A failure here ends the loop through its
            // condition and prevents the save.
            result = RemoveShortNames(root.node, *language);
        }

        // The save also runs when no element matched; the call then succeeds with a mask of 0.
        if (result == 0) {
            result = m_xmlpxd->Save(document.get(), path);
            if (result != 0) COMLIB_LOG(L'e', static_cast<uint32_t>(result), "fail xmlparser Save");
        }
        if (result == 0) *languages = written;
    }
    COMLIB_LOG(L'd', 0, "WriteHmnFile end (result = %lu)", static_cast<unsigned long>(result));
    return result;
}

int CHmnParser::ReadNameElement(PNODE element, MEDIA_NAME_ELEMENT& item)
{
    std::string code;
    int result = GetAttributeValueByName(element, "language", code);
    // A missing attribute becomes an empty code and, further down, a missing text an empty name,
    // so an item read with result 0 has a name that is not null.
    if (result == 4) {
        code.clear();
    } else if (result != 0) {
        return result;
    }
    // A code that does not fit fails the element, and with it the whole read, instead of being cut
    // to a different code.
    if (!hmn::StoreLanguageCode(code, item.language)) return 1;
    char* text = nullptr;
    result = m_xmlpxd->GetElementValueString(element, text);
    if (result != 0 && result != 4) return result;
    // The text can still be null after a 4. It is copied because the library's string needs
    // delete[] while the records are released with free.
    item.name = hmn::DuplicateText(text != nullptr ? text : "");
    delete[] text;
    return item.name == nullptr ? 1 : 0;
}

int CHmnParser::CopyFormatVersion(PXDDOC document, char*& out)
{
    std::string text;
    int result = GetElementValueByXPath(document, "//format_version", text);
    if (result != 0 && result != 4) return result;
    // The previous pointer in out is not freed, so it must not own anything on entry.
    out = hmn::DuplicateText(result == 0 ? text : std::string());
    return out == nullptr ? 1 : 0;
}

int CHmnParser::GetDataFromFile2(const char* path, HMN_DATA2* record)
{
    if (path == nullptr || record == nullptr || m_xmlpxd == nullptr) return 2;
    OpenDocument document(*m_xmlpxd, path);
    if (document.get() == nullptr) return document.error() != 0 ? document.error() : 1;

    int result = CopyFormatVersion(document.get(), record->format_version);
    if (result != 0) return result;

    NodeList items(*this);
    result = SelectNodesByXPath(document.get(), "//medianame_item", items.nodes, items.count);
    // No items (4) is handed to the caller as a result here, whereas ReadMediaNames turns it into
    // success.
    if (result != 0) return result;
    // Entries are appended at count, which therefore has to start at 0. Elements beyond the
    // array's capacity are dropped and the result is still 0.
    for (unsigned int i = 0; i < items.count && record->count < HMN_DATA2_ITEM_COUNT; ++i) {
        result = ReadNameElement(items.nodes[i], record->items[record->count]);
        if (result != 0) return result;
        ++record->count;
    }
    return 0;
}

int CHmnParser::GetMediaNames(const char* path, MEDIA_NAMES* record)
{
    if (path == nullptr || record == nullptr || m_xmlpxd == nullptr) return 2;
    OpenDocument document(*m_xmlpxd, path);
    // A document that failed to open without an error code is reported as 1, so that it cannot
    // pass for success.
    if (document.get() == nullptr) return document.error() != 0 ? document.error() : 1;
    return ReadMediaNames(document.get(), record);
}

int CHmnParser::GetMediaNamesFromMemory(const void* bytes, size_t size, MEDIA_NAMES* record)
{
    if (bytes == nullptr || record == nullptr || m_xmlpxd == nullptr) return 2;
    OpenDocument document(*m_xmlpxd, bytes, size);
    if (document.get() == nullptr) return document.error() != 0 ? document.error() : 1;
    return ReadMediaNames(document.get(), record);
}

int CHmnParser::ReadMediaNames(PXDDOC document, MEDIA_NAMES* record)
{
    int result = CopyFormatVersion(document, record->format_version);
    if (result != 0) return result;

    NodeList items(*this);
    result = SelectNodesByXPath(document, "//medianame_item", items.nodes, items.count);
    // A document without items is valid: the record keeps its version and gets no array.
    if (result == 4) return 0;
    if (result != 0) return result;
    // The array is sized for all elements and zeroed, so an entry whose reading fails holds a null
    // name. On such a failure count covers just the finished entries, which is what FreeMediaNames
    // relies on.
    record->items = static_cast<MEDIA_NAME_ELEMENT*>(std::calloc(items.count, sizeof(MEDIA_NAME_ELEMENT)));
    if (record->items == nullptr) return 1;
    for (unsigned int i = 0; i < items.count; ++i) {
        result = ReadNameElement(items.nodes[i], record->items[i]);
        if (result != 0) return result;
        ++record->count;
    }
    return 0;
}

int CHmnParser::FindByLanguage(PXDDOC document, const char* expression, const std::string& code, PNODE& out)
{
    NodeList found(*this);
    int result = SelectNodesByXPath(document, expression, found.nodes, found.count);
    if (result != 0) return result;
    for (unsigned int i = 0; i < found.count; ++i) {
        std::string language;
        // This comparison respects case, unlike FindLanguage: "en" does not find "EN". An element
        // whose attribute cannot be read is passed over, so an empty code can match only an
        // attribute that is present.
        if (GetAttributeValueByName(found.nodes[i], "language", language) != 0 || language != code) continue;
        out = found.nodes[i];
        // Nulling the entry takes the node out of the list's hands, so that it has one owner, the
        // caller's handle.
        found.nodes[i] = nullptr;  // handed to the caller
        return 0;
    }
    return 4;
}

int CHmnParser::UpdateShortName(PXDDOC document, const std::string& code, const char* name)
{
    if (document == nullptr || name == nullptr || m_xmlpxd == nullptr) {
        COMLIB_LOG(L'e', 0, "invalid parameter.");
        return 1;
    }
    NodeHandle element(*m_xmlpxd);
    int result = FindByLanguage(document, "//medianame_item_short", code, element.node);
    // Short names are optional: without one for this language there is nothing to update, and none
    // is created.
    if (result == 4) return 0;
    if (result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "failed to get short name element. xpath[%s]",
                   ("//medianame_item_short[@language=\"" + code + "\"]").c_str());
        return result;
    }
    std::string shortName;
    // The text is checked and cut before the element is cleared, so a name that is not UTF-8 fails
    // with the short name still in place.
    if (!hmn::ShortName(name, shortName)) {
        COMLIB_LOG(L'e', 0, "failed to convert UTF-16 string [%s] to UTF-8.", name);
        return 1;
    }
    result = m_xmlpxd->SetElementValue(element.node, "", 0);
    if (result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "failed to clear media name short.");
        return result;
    }
    result = m_xmlpxd->SetElementValue(element.node, shortName.c_str(), 1);
    if (result != 0) COMLIB_LOG(L'e', static_cast<uint32_t>(result), "failed to set modified name to media name short.");
    return result;
}

// Works as all or nothing for the file: an entry without a matching element, or any failed step,
// returns before the save. A count of 0 is accepted even with null items and just saves the
// document.
int CHmnParser::UpdateMediaNames(const char* path, const MEDIA_NAMES* record)
{
    if (path == nullptr || record == nullptr || m_xmlpxd == nullptr || (record->count > 0 && record->items == nullptr)) {
        COMLIB_LOG(L'e', 0, "invalid param.");
        return 2;
    }
    OpenDocument document(*m_xmlpxd, path);
    if (document.get() == nullptr) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(document.error()), "fail xmlparser CreateDocByFile");
        return document.error() != 0 ? document.error() : 1;
    }

    for (uint32_t i = 0; i < record->count; ++i) {
        const MEDIA_NAME_ELEMENT& item = record->items[i];
        // A code without its NUL inside the field matches no element.
        const std::string code(item.language, strnlen(item.language, sizeof item.language));
        // strnlen stops at the field's size, so a length equal to that size means no NUL was
        // found.
        const bool terminated = code.size() < sizeof item.language;
        NodeHandle element(*m_xmlpxd);
        int result = terminated ? FindByLanguage(document.get(), "//medianame_item", code, element.node) : 4;
        if (result != 0) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "failed to get medianame_item element. xpath[%s]",
                       ("//medianame_item[@language=\"" + code + "\"]").c_str());
            return result;
        }
        result = m_xmlpxd->SetElementValue(element.node, "", 0);
        if (result != 0) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "failed to clear media name element.");
            return result;
        }
        result = m_xmlpxd->SetElementValue(element.node, item.name, 1);
        if (result != 0) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "failed to set modified name to media name element.");
            return result;
        }
        // Runs with the same code after the full name is set, so both names in the tree agree
        // before the next entry is handled.
        result = UpdateShortName(document.get(), code, item.name);
        if (result != 0) return result;
    }

    int result = m_xmlpxd->Save(document.get(), path);
    if (result != 0)
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "failed to save modified HMN data to file. filePath[%s]", path);
    return result;
}
