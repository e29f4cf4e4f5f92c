// The extended HMI reader: strict, fills HMI_DATA_EX only when the whole
// document was read, and sweeps what it built when it was not.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/quibmedia/hmi_param.h"
#include "src/quibmedia/hmi_parser.h"
#include "src/quibmedia/hmi_sweeper.h"
#include "src/quibmedia/text_compare.h"
#include "src/quibmedia/xml_handles.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

using mediaxml::NodeList;
using mediaxml::OpenDocument;

namespace {

// The extended record's own allocator family: calloc, strdup and free.
char* DuplicateText(const std::string& text)
{
    // The extra byte takes the terminating NUL that c_str() guarantees, so "abc" needs 4 bytes.
    // The caller owns the copy and must give it back with std::free, as CHmiSweeper does, not with
    // delete.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        COMLIB_LOG(L'e', 0, "_ustrdup() failed. [%s]", text.c_str());
        return nullptr;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The error paths lean on calloc zeroing the array: an item that was not reached yet holds null
// pointers and zero counts, so it can be swept like a filled one. For a count of 0 calloc may
// return null or a pointer, so ParsePrintQualityList skips the call then.
template <class Item>
Item* AllocateItems(size_t count)
{
    auto* items = static_cast<Item*>(std::calloc(count, sizeof(Item)));
    if (items == nullptr) COMLIB_LOG(L'e', 0, "calloc() failed.");
    return items;
}

// An optional value: absent (4) reads as empty, any other failure stays.
int Optional(int code, std::string& text)
{
    // Clearing matters where the caller reuses a string. ParsePrintQualityEx asks for
    // "availableresolution/@default" with the text that still holds the resolution list; without
    // the clear, that list could be taken for the default.
    if (code == 4) {
        text.clear();
        return 0;
    }
    return code;
}

bool IsUnconstrained(const std::string& text)
{
    return mediatext::EqualIgnoringCase(text, "unconstrained");
}

// These overloads let ParseTreeLevelEx, which knows its child level just as a type parameter, pick
// the matching sweep at compile time.
void SweepChild(CHmiSweeper& sweeper, HMI_BORDERLESS_PRINT_EX* item) { sweeper.SweepBorderlessPrintEx(item); }
void SweepChild(CHmiSweeper& sweeper, HMI_PRINT_PURPOSE_EX* item) { sweeper.SweepPrintPurposeEx(item); }

// References, because ParseTreeLevelEx writes through them. The two levels keep their list mask
// and default under different field names, and the overload picked by the item type hides that.
uint16_t& ListMask(HMI_PRINT_COLOR_MODE_EX& item) { return item.borderless_modes; }
uint16_t& ListMask(HMI_BORDERLESS_PRINT_EX& item) { return item.print_purposes; }
uint16_t& ListDefault(HMI_PRINT_COLOR_MODE_EX& item) { return item.default_borderless_mode; }
uint16_t& ListDefault(HMI_BORDERLESS_PRINT_EX& item) { return item.default_print_purpose; }

}  // namespace

// What ParseTreeLevelEx needs to know about a level. listChild names the list element and is also
// the stem of the path to its default attribute. The two tables are held by reference, so they
// must outlive the call; the callers keep them as locals beside this struct.
struct CHmiParser::ExLevelNames {
    const CHmiParam& typeTable;
    const char* listChild;
    const CHmiParam& listTable;
    const char* children;
    const char* errorText;
};

// Splits the element's text at commas into separately allocated strings. With the text "a,b,c" and
// the default "B" the list gets count 3 and default_item equal to items[1]. A failure (6, 7 or 8)
// leaves *list as it was. Success overwrites it without freeing, so the caller must pass a list
// that owns nothing.
int CHmiParser::ParseStringList(PNODE element, HMI_STRING_LIST* list, bool unconstrainedAllowed)
{
    if (m_xmlpxd == nullptr || list == nullptr) return 6;
    char* raw = nullptr;
    if (m_xmlpxd->GetElementValueString(element, raw) != 0) return 8;
    const std::string text = raw;
    // The raw buffer belongs to this method once the call succeeded. It is copied first and
    // released here, so none of the later returns has to care about it.
    delete[] raw;
    // "unconstrained" is stored as an empty list with a null array and count 0, and still counts
    // as success. Where the caller does not allow it, the word is an ordinary entry.
    if (unconstrainedAllowed && IsUnconstrained(text)) {
        *list = HMI_STRING_LIST{};
        return 0;
    }

    std::string defaultText;
    if (Optional(GetAttributeValueByName(element, "default", defaultText), defaultText) != 0) return 8;

    std::vector<std::string> entries;
    admbase::SplitString(text, ',', entries);
    auto* items = AllocateItems<char*>(entries.size());
    if (items == nullptr) return 7;
    char* defaultItem = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        items[i] = DuplicateText(entries[i]);
        if (items[i] == nullptr) {
            // Entries 0 to i - 1 have been copied at this point and items[i] is null, so exactly
            // those are freed before the array that holds them.
            for (size_t j = 0; j < i; ++j) std::free(items[j]);
            std::free(items);
            return 7;
        }
        // The default is a pointer to one of the entries, not a copy, so it must not be freed on
        // its own. The loop does not stop at a match: if two entries equal the default, the later
        // one wins.
        if (!defaultText.empty() && mediatext::EqualIgnoringCase(entries[i], defaultText)) defaultItem = items[i];
    }
    // A default that matches no entry is logged but is not an error: the list is still delivered,
    // with a null default_item.
    if (!defaultText.empty() && defaultItem == nullptr)
        COMLIB_LOG(L'e', 0, "found no default string [%s] in the list [%s].", defaultText.c_str(), text.c_str());
    list->items = items;
    list->default_item = defaultItem;
    list->count = static_cast<uint32_t>(entries.size());
    return 0;
}

// Shared by the colour mode and borderless print levels. Reads the type, the list and its optional
// default into a local item, then allocates one Child for each child element and has ParseChildEx
// fill it. *item is assigned after the last child succeeded, so on failure it keeps its old
// contents and owns nothing new.
template <class Item, class Child>
int CHmiParser::ParseTreeLevelEx(const ExLevelNames& names, PNODE element, Item* item)
{
    if (item == nullptr) return 6;
    std::string text;
    if (GetAttributeValueByName(element, "type", text) != 0) return 8;
    uint16_t type = 0;
    names.typeTable.ConvertStringToInt(type, nullptr, text);

    if (GetElementValueByXPathInElement(element, names.listChild, text) != 0) return 8;
    std::string defaultText;
    const std::string defaultPath = std::string(names.listChild) + "/@default";
    if (Optional(GetAttributeValueByXPathInElement(element, defaultPath.c_str(), defaultText), defaultText) != 0)
        return 8;
    Item filled{};
    filled.type = type;
    names.listTable.ConvertStringToInt(ListMask(filled), nullptr, text);
    // Without a default attribute the default field keeps the 0 it got from the empty initialiser.
    if (!defaultText.empty()) names.listTable.ConvertStringToInt(ListDefault(filled), nullptr, defaultText);

    NodeList children(*this);
    // Child elements are required at this level: absent (4) is turned into 8 here like other
    // failures, whereas ParsePrintQualityList lets 4 pass on to its count check.
    if (SelectNodesByXPathInElement(element, names.children, children.nodes, children.count) != 0) return 8;
    Child* items = AllocateItems<Child>(children.count);
    int result = items == nullptr ? 7 : 0;
    for (unsigned int i = 0; i < children.count && result == 0; ++i) result = ParseChildEx(children.nodes[i], &items[i]);
    if (result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "%s", names.errorText);
        if (items != nullptr) {
            CHmiSweeper sweeper;
            // The sweep covers the whole array, not just the items before the failure. If the
            // second of three children fails, the third is still zeroed from calloc and sweeping
            // it does nothing. The array itself is freed afterwards, because the items hold the
            // pointers to what lies below them.
            for (unsigned int i = 0; i < children.count; ++i) SweepChild(sweeper, &items[i]);
            std::free(items);
        }
        return result;
    }
    // Count and array are set together because the sweeper trusts count as the length of items.
    filled.count = children.count;
    filled.items = items;
    *item = filled;
    return 0;
}

int CHmiParser::ParsePrintColorModeEx(PNODE element, HMI_PRINT_COLOR_MODE_EX* item)
{
    // The type is read with this level's own table, but the list names types of the next level
    // down and so needs the table of borderless prints.
    const CPrintColorModeParam types;
    const CBorderlessPrintParam lists;
    const ExLevelNames names{types, "availableborderlessprint", lists, "borderlessprint",
                             "an error occurred in CHmiParser::ParsePrintColorModeEx."};
    return ParseTreeLevelEx<HMI_PRINT_COLOR_MODE_EX, HMI_BORDERLESS_PRINT_EX>(names, element, item);
}

int CHmiParser::ParseBorderlessPrintEx(PNODE element, HMI_BORDERLESS_PRINT_EX* item)
{
    // One level further down the same shift applies: the borderless table reads the type, the
    // print purpose table reads the list.
    const CBorderlessPrintParam types;
    const CPrintPurposeParam lists;
    const ExLevelNames names{types, "availableprint_purpose", lists, "print_purpose",
                             "an error occurred in CHmiParser::ParseBorderlessPrintEx."};
    return ParseTreeLevelEx<HMI_BORDERLESS_PRINT_EX, HMI_PRINT_PURPOSE_EX>(names, element, item);
}

int CHmiParser::ParsePrintPurposeEx(PNODE element, HMI_PRINT_PURPOSE_EX* item)
{
    if (item == nullptr) return 6;
    // Everything is built in work. On success the struct copy at the end hands its pointers to
    // *item, so work must not be swept after that; on failure work is swept and *item stays
    // untouched.
    HMI_PRINT_PURPOSE_EX work{};
    // A lambda, so that each early return inside ends up at the one place below that logs and
    // sweeps. A return added outside it would bypass that cleanup.
    auto parse = [&]() -> int {
        std::string text;
        if (GetAttributeValueByName(element, "type", text) != 0) return 8;
        CPrintPurposeParam().ConvertStringToInt(work.type, nullptr, text);

        if (GetElementValueByXPathInElement(element, "operationflag", text) != 0) return 8;
        // Text that does not convert fails the whole purpose with 8 and is not read as a flag of
        // 0.
        if (!admbase::string16_to_uint64(text.c_str(), 16, &work.operation_flag, nullptr)) {
            COMLIB_LOG(L'e', 0, "admbase::string16_to_uint64() failed. [%s]", text.c_str());
            return 8;
        }

        struct PlainList {
            const char* name;
            HMI_STRING_LIST* list;
            bool required;
        };
        const PlainList plainLists[] = {
            {"availablecartridge", &work.cartridges, true},
            {"availableduplexprint", &work.duplex_prints, true},
            {"availableAppPostcardMedia", &work.app_postcard_media, false},
            {"availableHagakiAutoDuplexMode", &work.hagaki_auto_duplex_modes, false},
        };
        for (const PlainList& plain : plainLists) {
            NodeList found(*this);
            int code = SelectNodesByXPathInElement(element, plain.name, found.nodes, found.count);
            // This test has to come before the general one. An optional list that is absent is
            // skipped and stays empty from work{}; for a required list the same code 4 falls
            // through and becomes 8.
            if (code == 4 && !plain.required) continue;
            if (code != 0) return 8;
            // Just the first element of that name is read. The code is passed on unchanged, so a
            // lack of memory (7) stays distinct from bad content (8).
            code = ParseStringList(found.nodes[0], plain.list, false);
            if (code != 0) return code;
        }

        struct QualityList {
            const char* elementName;
            const char* listName;
            HMI_PRINT_QUALITY_LIST* list;
        };
        const QualityList qualityLists[] = {
            {"printquality_rgb", "availableprintquality_rgb", &work.quality_rgb},
            {"printquality_cmyk_1DLUT", "availableprintquality_cmyk_1DLUT", &work.quality_cmyk_1dlut},
            {"printquality_cmyk_4DLUT", "availableprintquality_cmyk_4DLUT", &work.quality_cmyk_4dlut},
            {"printquality_index", "availableprintquality_index", &work.quality_index},
        };
        for (const QualityList& quality : qualityLists) {
            int code = ParsePrintQualityList(element, quality.elementName, quality.listName, quality.list);
            // 10 is ParsePrintQualityList's own code for a list that is not in the document. It is
            // tolerated for all four kinds, and the list in work then stays zeroed.
            if (code != 0 && code != 10) return code;
        }
        return 0;
    };
    int result = parse();
    if (result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "an error occurred in CHmiParser::ParsePrintPurposeEx.");
        CHmiSweeper().SweepPrintPurposeEx(&work);
        return result;
    }
    *item = work;
    return 0;
}

// Reads a list of qualities together with the elements that describe them, and insists that both
// agree in number. If the list converts to a count of 3 but 2 elements are found, the result is 8.
// An absent list gives 10 and leaves *list alone, as does every other failure.
int CHmiParser::ParsePrintQualityList(PNODE element, const char* elementName, const char* listName,
                                      HMI_PRINT_QUALITY_LIST* list)
{
    if (elementName == nullptr || listName == nullptr || list == nullptr) return 6;
    std::string text;
    int code = GetElementValueByXPathInElement(element, listName, text);
    if (code == 4) return 10;
    if (code != 0) return 8;
    std::string defaultText;
    const std::string defaultPath = std::string(listName) + "/@default";
    if (Optional(GetAttributeValueByXPathInElement(element, defaultPath.c_str(), defaultText), defaultText) != 0)
        return 8;

    CPrintQualityParam table;
    HMI_PRINT_QUALITY_LIST filled{};
    table.ConvertStringToInt(filled.qualities, &filled.count, text);
    if (!defaultText.empty()) table.ConvertStringToInt(filled.default_quality, nullptr, defaultText);
    const uint32_t expected = filled.count;

    HMI_PRINT_QUALITY_EX* items = nullptr;
    // An empty list allocates nothing and keeps items null. That is sound because the count check
    // below then lets no element through to the loop.
    if (expected > 0) {
        items = AllocateItems<HMI_PRINT_QUALITY_EX>(expected);
        if (items == nullptr) return 7;
    }
    NodeList elements(*this);
    code = SelectNodesByXPathInElement(element, elementName, elements.nodes, elements.count);
    int result = 0;
    // Absent elements (4) are not an error by themselves, since they fit a list with a count of 0.
    // The comparison of the counts decides.
    if (code != 0 && code != 4) {
        result = 8;
    } else if (elements.count != expected) {
        // This check also guards the array: the loop below runs to elements.count, while items has
        // room for expected entries.
        COMLIB_LOG(L'e', 0, "the number of elements is unjust. [%s]", elementName);
        result = 8;
    }
    for (uint32_t i = 0; i < elements.count && result == 0; ++i) result = ParsePrintQualityEx(elements.nodes[i], &items[i]);
    if (result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "an error occurred in CHmiParser::ParsePrintQualityList.");
        CHmiSweeper sweeper;
        // All expected items are swept, reached or not, since the unreached ones are zeroed. With
        // expected 0 the loop does not run and std::free accepts the null pointer.
        for (uint32_t i = 0; i < expected; ++i) sweeper.SweepPrintQualityEx(&items[i]);
        std::free(items);
        return result;
    }
    filled.items = items;
    *list = filled;
    return 0;
}

// Fills one quality in work with the same pattern as ParsePrintPurposeEx. The two allocations it
// can make, output_icc and filter_and_position, are exactly what SweepPrintQualityEx frees; a new
// pointer field has to be added there too.
int CHmiParser::ParsePrintQualityEx(PNODE element, HMI_PRINT_QUALITY_EX* item)
{
    if (item == nullptr) return 6;
    HMI_PRINT_QUALITY_EX work{};
    auto parse = [&]() -> int {
        std::string text;
        if (GetAttributeValueByName(element, "type", text) != 0) return 8;
        CPrintQualityParam().ConvertStringToInt(work.type, nullptr, text);

        // Read here but stored at the very end, where it shares one buffer with app_filter_id. An
        // absent attribute becomes an empty string.
        std::string position;
        if (Optional(GetAttributeValueByName(element, "threeposition", position), position) != 0) {
            COMLIB_LOG(L'e', 0, "failed to get the value of %s attribute.", "threeposition");
            return 8;
        }

        if (GetElementValueByXPathInElement(element, "operationflag", text) != 0) return 8;
        if (!admbase::string16_to_uint64(text.c_str(), 16, &work.operation_flag, nullptr)) {
            COMLIB_LOG(L'e', 0, "admbase::string16_to_uint64() failed. [%s]", text.c_str());
            return 8;
        }

        CResolutionParam resolutions;
        if (GetElementValueByXPathInElement(element, "availableresolution", text) != 0) return 8;
        resolutions.ConvertStringToInt(work.resolutions, &work.resolution_count, text);
        if (Optional(GetAttributeValueByXPathInElement(element, "availableresolution/@default", text), text) != 0)
            return 8;
        if (!text.empty()) resolutions.ConvertStringToInt(work.default_resolution, nullptr, text);

        int code = GetElementValueByXPathInElement(element, "output_icc", text);
        // The profile is optional: absent (4) leaves the pointer null, any other failure is 8.
        if (code == 0) {
            work.output_icc = DuplicateText(text);
            if (work.output_icc == nullptr) return 7;
        } else if (code != 4) {
            return 8;
        }

        code = GetElementValueByXPathInElement(element, "availableclearcoat", text);
        if (code == 0) {
            CClearCoat coats;
            coats.ConvertStringToInt(work.clear_coats, &work.clear_coat_count, text);
            // The default is looked up inside the branch for a present list, so without
            // availableclearcoat the mask, the count and the default all stay 0.
            if (Optional(GetAttributeValueByXPathInElement(element, "availableclearcoat/@default", text), text) != 0)
                return 8;
            if (!text.empty()) coats.ConvertStringToInt(work.default_clear_coat, nullptr, text);
        } else if (code != 4) {
            return 8;
        }

        if (GetElementValueByXPathInElement(element, "bit", text) != 0) return 8;
        uint32_t bit = 0;
        if (!admbase::string10_to_uint32(text.c_str(), 10, &bit)) {
            COMLIB_LOG(L'e', 0, "admbase::string10_to_uint32() failed. [%s]", text.c_str());
            return 8;
        }
        // The field has 16 bits and keeps the low ones: 8 stays 8, and 65544 (0x10008) also
        // becomes 8.
        work.bit = static_cast<uint16_t>(bit & 0xFFFF);

        std::string filter;
        if (Optional(GetElementValueByXPathInElement(element, "app_filter_id", filter), filter) != 0) {
            COMLIB_LOG(L'e', 0, "failed to get the value of %s element.", "app_filter_id");
            return 8;
        }
        // app_filter_id NUL threeposition NUL NUL
        const size_t size = filter.size() + 1 + position.size() + 1 + 1;
        // The zeroed buffer supplies all three NULs, so the copies below move just the text. With
        // filter "ab" and position "xyz" the size is 8: "xyz" starts at offset 3, and bytes 2, 6
        // and 7 stay NUL. With both empty it is three NULs, never a null pointer.
        work.filter_and_position = AllocateItems<char>(size);
        if (work.filter_and_position == nullptr) return 7;
        std::memcpy(work.filter_and_position, filter.data(), filter.size());
        std::memcpy(work.filter_and_position + filter.size() + 1, position.data(), position.size());
        return 0;
    };
    int result = parse();
    if (result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "an error occurred in CHmiParser::ParsePrintQualityEx.");
        CHmiSweeper().SweepPrintQualityEx(&work);
        return result;
    }
    *item = work;
    return 0;
}

// A document that could not be opened arrives as null and is turned into 8 by the call below. The
// strings in the record are copies, so they remain valid after the document is gone.
int CHmiParser::GetDataFromFileEx(const char* path, HMI_DATA_EX* record)
{
    if (path == nullptr || record == nullptr || m_xmlpxd == nullptr) return 6;
    OpenDocument document(*m_xmlpxd, path);
    return GetDataFromDocumentEx(document.get(), record);
}

// Builds the whole record in work and copies it to *record as the last step, so a failed read
// leaves the caller's record as it was. That copy does not free what *record held before: a record
// that is used again must go through SweepHmiDataEx first.
int CHmiParser::GetDataFromDocumentEx(PXDDOC document, HMI_DATA_EX* record)
{
    if (record == nullptr || m_xmlpxd == nullptr) return 6;
    HMI_DATA_EX work{};
    work.head = 2;
    // Nothing has been allocated yet, so this return needs no sweep.
    if (document == nullptr) return 8;

    auto parse = [&]() -> int {
        std::string text;
        if (GetElementValueByXPath(document, "/medium/operationflag", text) != 0) return 8;
        if (!admbase::string16_to_uint64(text.c_str(), 16, &work.operation_flag, nullptr)) {
            COMLIB_LOG(L'e', 0, "admbase::string16_to_uint64() failed. [%s]", text.c_str());
            return 8;
        }

        if (GetElementValueByXPath(document, "/medium/format_version", text) != 0) return 8;
        work.format_version = DuplicateText(text);
        if (work.format_version == nullptr) return 7;
        if (GetElementValueByXPath(document, "/medium/medium_category", text) != 0) return 8;
        work.medium_category = DuplicateText(text);
        if (work.medium_category == nullptr) return 7;

        // These lists are required: a missing element fails the read with 8. The flag tells which
        // of them may say "unconstrained"; the input bins may not.
        struct RootList {
            const char* path;
            HMI_STRING_LIST* list;
            bool unconstrainedAllowed;
        };
        const RootList rootLists[] = {
            {"/medium/availableinputbinid", &work.input_bins, false},
            {"/medium/unsupported_papersize", &work.unsupported_paper_sizes, true},
            {"/medium/recommended_papersize_25mmmargin", &work.recommended_paper_sizes, true},
        };
        for (const RootList& root : rootLists) {
            NodeList found(*this);
            if (SelectNodesByXPath(document, root.path, found.nodes, found.count) != 0) return 8;
            int code = ParseStringList(found.nodes[0], root.list, root.unconstrainedAllowed);
            if (code != 0) return code;
        }

        if (GetElementValueByXPath(document, "/medium/printarea", text) != 0) return 8;
        // For "unconstrained" the four print area fields keep the 0 from work{}.
        if (!IsUnconstrained(text)) {
            std::vector<std::string> numbers;
            admbase::SplitString(text, ',', numbers);
            if (numbers.size() != 4) {
                COMLIB_LOG(L'e', 0, "the number of the element value is unjust. [%s]", text.c_str());
                return 8;
            }
            // The numbers are assigned by position: "10,20,30,40" gives print_area_1 = 10 up to
            // print_area_4 = 40. The size check above makes numbers[i] valid for all four.
            uint32_t* fields[] = {&work.print_area_1, &work.print_area_2, &work.print_area_3, &work.print_area_4};
            for (size_t i = 0; i < 4; ++i) {
                if (!admbase::string10_to_uint32(numbers[i].c_str(), 10, fields[i])) {
                    COMLIB_LOG(L'e', 0, "admbase::string10_to_uint32() failed. [%s]", numbers[i].c_str());
                    return 8;
                }
            }
        }

        {
            NodeList found(*this);
            int code = SelectNodesByXPath(document, "/medium/bk_ink_type", found.nodes, found.count);
            // Unlike the lists above, this one may be missing; work.bk_ink_types then stays empty.
            if (code == 0) {
                code = ParseStringList(found.nodes[0], &work.bk_ink_types, false);
                if (code != 0) return code;
            } else if (code != 4) {
                return 8;
            }
        }

        if (GetElementValueByXPath(document, "/medium/availableprintcolormode", text) != 0) return 8;
        std::string defaultText;
        if (Optional(GetAttributeValueByXPath(document, "/medium/availableprintcolormode/@default", defaultText),
                     defaultText) != 0)
            return 8;
        CPrintColorModeParam modes;
        modes.ConvertStringToInt(work.print_color_modes, nullptr, text);
        if (!defaultText.empty()) modes.ConvertStringToInt(work.default_print_color_mode, nullptr, defaultText);

        NodeList elements(*this);
        if (SelectNodesByXPath(document, "/medium/printcolormode", elements.nodes, elements.count) != 0) return 8;
        work.color_mode_items = AllocateItems<HMI_PRINT_COLOR_MODE_EX>(elements.count);
        if (work.color_mode_items == nullptr) return 7;
        // The count must be set before the loop. If the third item fails, the sweep uses it to
        // find the strings of the first two; with the count still 0 it would free the array and
        // lose them. The items not yet reached are zeroed and sweep to nothing.
        work.color_mode_count = elements.count;
        for (unsigned int i = 0; i < elements.count; ++i) {
            int code = ParsePrintColorModeEx(elements.nodes[i], &work.color_mode_items[i]);
            if (code != 0) return code;
        }
        return 0;
    };
    int result = parse();
    if (result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "an error occurred in CHmiParser::GetDataFromFileEx.");
        // Frees whatever parse had stored up to its failure. Fields it did not get to are null or
        // 0 in work.
        CHmiSweeper().SweepHmiDataEx(&work);
        return result;
    }
    work.reserved = 0;
    *record = work;
    return 0;
}
