// The basic HMI reader and the default-print-quality lookup.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "src/quibmedia/hmi_basic_record.h"
#include "src/quibmedia/hmi_param.h"
#include "src/quibmedia/hmi_parser.h"
#include "src/quibmedia/text_compare.h"
#include "src/quibmedia/xml_handles.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace {

using mediaxml::NodeList;
using mediaxml::OpenDocument;

// Basic-record items of one level: a zero-filled array filled by a parse
// function per element. 0 and 4 go on; the array is handed over when no
// element failed otherwise, and freed (with what its items hold) when one did.
template <class Item, class Parse>
int ParseChildren(PNODE* nodes, unsigned int count, Parse parse, Item*& items, uint32_t& stored)
{
    // The count must be at least 1. With 0 the array would be non-null beside a count of 0, a pair
    // that Release refuses with 8.
    Item* array = hmibasic::NewItems<Item>(count);
    if (array == nullptr) return 1;
    int result = 0;
    for (unsigned int i = 0; i < count; ++i) {
        result = parse(nodes[i], &array[i]);
        if (result != 0 && result != 4) {
            // The failing item is included, which works because the parse functions fill an item
            // only once nothing more can fail, so it is still zeroed. Items after it were never
            // touched.
            for (unsigned int j = 0; j <= i; ++j) hmibasic::ReleaseItem(array[j]);
            hmibasic::FreeItems(array);
            return result;
        }
    }
    items = array;
    stored = count;
    // This is the result of the last element alone: 4 followed by 0 gives 0, and 0 followed by 4
    // gives 4. The array is stored in both cases.
    return result;
}

// These overloads tell the shared ParseTreeLevel which field of each item type takes the mask of
// the level's list.
uint16_t& ListMask(HMI_PRINT_COLOR_MODE& item) { return item.borderless_modes; }
uint16_t& ListMask(HMI_BORDERLESS_PRINT& item) { return item.print_purposes; }
uint16_t& ListMask(HMI_PRINT_PURPOSE& item) { return item.print_qualities; }

}  // namespace

bool CHmiParser::ConvertMediumCategory(const char* text, uint8_t* out)
{
    // On false nothing is written to `out`, and the record reader turns that into result 1. A
    // number above 255 keeps only its low byte, so 257 is stored as 1.
    if (text == nullptr || out == nullptr) return false;
    uint32_t number = 0;
    if (!admbase::string10_to_uint32(text, 10, &number)) return false;
    *out = static_cast<uint8_t>(number & 0xFF);
    return true;
}

namespace {

// The elements of the medium itself are what every reader of the record
// relies on: without one of them the file is not an HMI file that can be
// used, and is refused rather than handed over as an empty record. (Missing
// items deeper in the tree only end their own branch.)
int Required(int result)
{
    return result == 4 ? 1 : result;
}

}  // namespace

int CHmiParser::GetDataFromFile(const char* path, HMI_DATA* record)
{
    if (path == nullptr || record == nullptr || m_xmlpxd == nullptr) return 2;
    // The document object has to outlive the call below, which works on the bare handle taken from
    // it.
    OpenDocument document(*m_xmlpxd, path);
    return GetDataFromDocument(document.get(), record);
}

// Results go straight into the record as they are read, so a failure leaves the earlier fields
// filled for the caller to release. The record must come in zeroed: pointers are overwritten
// without being freed, and a stale count would disagree with its array.
int CHmiParser::GetDataFromDocument(PXDDOC document, HMI_DATA* record)
{
    if (record == nullptr || m_xmlpxd == nullptr) return 2;
    if (document == nullptr) return 1;

    std::string text;
    int result = Required(GetElementValueByXPath(document, "/medium/format_version", text));
    if (result != 0) return result;
    record->format_version = hmibasic::CopyText(text);
    if (record->format_version == nullptr) return 1;

    result = Required(GetElementValueByXPath(document, "/medium/medium_category", text));
    if (result != 0) return result;
    if (!ConvertMediumCategory(text.c_str(), &record->medium_category)) return 1;

    result = Required(GetElementValueByXPath(document, "/medium/availableinputbinid", text));
    if (result != 0) return result;
    std::vector<std::string> bins;
    admbase::SplitString(text, ',', bins);
    record->input_bins = hmibasic::NewItems<char*>(static_cast<uint32_t>(bins.size()));
    if (record->input_bins == nullptr) return 1;
    // The count is set before the texts are copied. If a copy fails, the remaining slots are null
    // and the release can walk the whole array.
    record->input_bin_count = static_cast<uint32_t>(bins.size());
    for (size_t i = 0; i < bins.size(); ++i) {
        record->input_bins[i] = hmibasic::CopyText(bins[i]);
        if (record->input_bins[i] == nullptr) return 1;
    }

    result = Required(GetAttributeValueByXPath(document, "/medium/availableinputbinid/@default", text));
    if (result != 0) return result;
    record->default_input_bin = hmibasic::CopyText(text);
    if (record->default_input_bin == nullptr) return 1;

    result = Required(GetElementValueByXPath(document, "/medium/availableprintcolormode", text));
    if (result != 0) return result;
    // The result can be ignored because the conversion always returns true. "color,monochrome"
    // gives 1 | 2 = 3, and keywords the table lacks leave no trace.
    CPrintColorModeParam().ConvertStringToInt(record->print_color_modes, nullptr, text);

    NodeList modes(*this);
    result = Required(SelectNodesByXPath(document, "/medium/printcolormode", modes.nodes, modes.count));
    if (result != 0) return result;
    // Unlike the steps above, this one is not passed through Required, so a 4 from the last color
    // mode reaches the caller with the tree already stored. On a failure the array and count
    // fields keep their zeros, which still agree.
    return ParseChildren(
        modes.nodes, modes.count, [this](PNODE node, HMI_PRINT_COLOR_MODE* item) { return ParsePrintColorMode(node, item); },
        record->color_mode_items, record->color_mode_count);
}

// What differs between the three tree levels of the basic record.
struct CHmiParser::ReadLevelNames {
    // Both tables are held by reference and must outlive the parse. The callers keep them as
    // locals for the length of the call.
    const CHmiParam& typeTable;
    const char* listChild;
    const CHmiParam& listTable;
    const char* children;
    // A missing or empty list completes the item with its type alone.
    bool listOptional;
};

// Reads one level: its type, the list of values available below it, then the child elements, each
// through the ParseChild overload for its type. That overload leads back here for the next level
// until ParsePrintQuality ends the descent. Everything is collected in locals first, so an item
// that fails stays zeroed. For a purpose of type "photo" with the list "1,3", type becomes 1 and
// the list mask 1 | 4 = 5.
template <class Item, class Child>
int CHmiParser::ParseTreeLevel(const ReadLevelNames& names, PNODE element, Item* item)
{
    if (element == nullptr || item == nullptr) return 2;
    std::string text;
    int result = GetAttributeValueByName(element, "type", text);
    if (result != 0) return result;
    uint16_t type = 0;
    names.typeTable.ConvertStringToInt(type, nullptr, text);

    result = GetElementValueByXPathInElement(element, names.listChild, text);
    // A missing list returns 4 and an empty one 0. Either way the item has its type, with no
    // children and count 0, a state that Release accepts.
    if (names.listOptional && (result == 4 || (result == 0 && text.empty()))) {
        item->type = type;
        return result;
    }
    if (result != 0) return result;
    uint16_t list = 0;
    names.listTable.ConvertStringToInt(list, nullptr, text);

    NodeList children(*this);
    result = SelectNodesByXPathInElement(element, names.children, children.nodes, children.count);
    // A 4 here means that no array exists yet. The item stays zeroed, without even its type, but
    // still takes its place in the parent's array.
    if (result != 0) return result;
    Child* items = nullptr;
    uint32_t count = 0;
    result = ParseChildren(
        children.nodes, children.count, [this](PNODE node, Child* child) { return ParseChild(node, child); }, items,
        count);
    // A 4 at this point is different from the one above: the child array has been handed over and
    // must be stored in the item, or nothing would own it. The number of children is not compared
    // with the list mask.
    if (result != 0 && result != 4) return result;
    item->type = type;
    ListMask(*item) = list;
    item->items = items;
    item->count = count;
    return result;
}

int CHmiParser::ParsePrintColorMode(PNODE element, HMI_PRINT_COLOR_MODE* item)
{
    const CPrintColorModeParam types;
    const CBorderlessPrintParam lists;
    // The list names values of the next level down, so its table is the one which that level uses
    // for its types.
    const ReadLevelNames names{types, "availableborderlessprint", lists, "borderlessprint", false};
    return ParseTreeLevel<HMI_PRINT_COLOR_MODE, HMI_BORDERLESS_PRINT>(names, element, item);
}

int CHmiParser::ParseBorderlessPrint(PNODE element, HMI_BORDERLESS_PRINT* item)
{
    const CBorderlessPrintParam types;
    const CPrintPurposeParam lists;
    const ReadLevelNames names{types, "availableprint_purpose", lists, "print_purpose", false};
    return ParseTreeLevel<HMI_BORDERLESS_PRINT, HMI_PRINT_PURPOSE>(names, element, item);
}

int CHmiParser::ParsePrintPurpose(PNODE element, HMI_PRINT_PURPOSE* item)
{
    const CPrintPurposeParam types;
    const CPrintQualityParam lists;
    // This is the one level with an optional list, so a purpose without RGB qualities keeps its
    // type instead of staying blank.
    const ReadLevelNames names{types, "availableprintquality_rgb", lists, "printquality_rgb", true};
    return ParseTreeLevel<HMI_PRINT_PURPOSE, HMI_PRINT_QUALITY>(names, element, item);
}

int CHmiParser::ParsePrintQuality(PNODE element, HMI_PRINT_QUALITY* item)
{
    // The leaf of the tree. The text copy is the last step that can fail, and the item is written
    // after it, so no error path has anything to free.
    if (element == nullptr || item == nullptr) return 2;
    std::string text;
    int result = GetAttributeValueByName(element, "type", text);
    if (result != 0) return result;
    uint16_t type = 0;
    CPrintQualityParam().ConvertStringToInt(type, nullptr, text);

    CResolutionParam resolutionTable;
    result = GetElementValueByXPathInElement(element, "availableresolution", text);
    if (result != 0) return result;
    uint16_t resolutions = 0;
    resolutionTable.ConvertStringToInt(resolutions, nullptr, text);

    result = GetAttributeValueByXPathInElement(element, "availableresolution/@default", text);
    if (result != 0) return result;
    uint16_t defaultResolution = 0;
    // The default goes through the same table as the list, so "600" is stored as 2 and can be
    // tested against the resolutions mask.
    resolutionTable.ConvertStringToInt(defaultResolution, nullptr, text);

    result = GetElementValueByXPathInElement(element, "output_icc", text);
    if (result == 4) {
        // The string was last used for the default resolution, so it is emptied before the copy.
        // The item is then completed with an empty text, and the 4 is still returned.
        text.clear();
    } else if (result != 0) {
        return result;
    }
    char* icc = hmibasic::CopyText(text);
    if (icc == nullptr) return 1;
    item->type = type;
    item->default_resolution = defaultResolution;
    item->resolutions = resolutions;
    item->output_icc = icc;
    return result;
}

// Finds the child element for `type` in two stages: the type must be an entry of the parent's
// list, then an element with that type is looked up, falling back to one of type "all". A type
// that is not listed gives 4, while a listed type without an element gives 1; the caller reports
// these differently.
int CHmiParser::FindTypedElement(PNODE parent, const char* listName, const std::string& type, const char* elementName,
                                 PNODE& out)
{
    if (m_xmlpxd == nullptr || parent == nullptr || listName == nullptr || elementName == nullptr) return 2;
    std::string list;
    int result = GetElementValueByXPathInElement(parent, listName, list);
    if (result != 0) return result;
    std::vector<std::string> entries;
    admbase::SplitString(list, ',', entries);
    bool listed = false;
    // Case is ignored only in this check; the XPath comparison below is exact. A joined text such
    // as "color,monochrome" equals no single entry and so counts as not listed.
    for (const std::string& entry : entries) listed = listed || mediatext::EqualIgnoringCase(entry, type);
    if (!listed) {
        COMLIB_LOG(L'e', 0, "pType[%s] is not available.", type.c_str());
        return 4;
    }

    // Both values are keywords of the tables, so they can stand in the
    // expression as they are.
    for (const std::string& value : {type, std::string("all")}) {
        std::string expression = std::string(elementName) + "[@type = \"" + value + "\"]";
        NodeList found(*this);
        // Any failure, not just "not found", moves on to the next candidate, and after "all" the
        // function ends with 1.
        if (SelectNodesByXPathInElement(parent, expression.c_str(), found.nodes, found.count) != 0) continue;
        // Two elements of the same type are ambiguous and are refused rather than settled by
        // document order.
        if (found.count > 1) return 1;
        out = found.nodes[0];
        found.nodes[0] = nullptr;  // handed to the caller
        return 0;
    }
    return 1;
}

// Walks from the root through color mode, borderless and purpose to the default of the RGB quality
// list. Each mask is first turned into its keyword, so it should hold one value or 0xFFFF, which
// becomes "all".
int CHmiParser::ReadDefaultPrintQuality(const char* path, uint16_t colorMode, uint16_t borderless, uint16_t purpose,
                                        int32_t* out)
{
    if (path == nullptr || out == nullptr) {
        COMLIB_LOG(L'e', 0, "parameter error");
        return 6;
    }
    if (m_xmlpxd == nullptr) return 1;
    std::string colorText;
    std::string borderlessText;
    std::string purposeText;
    CPrintColorModeParam().ConvertIntToString(colorMode, colorText);
    CBorderlessPrintParam().ConvertIntToString(borderless, borderlessText);
    CPrintPurposeParam().ConvertIntToString(purpose, purposeText);

    // Opening the file is only a probe: it gives an unreadable file its own code and logs errno,
    // where the parse below could only report 8.
    int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "Failed to access read. (%s)", path);
        return 3001;
    }
    ::close(file);

    OpenDocument document(*m_xmlpxd, path);
    if (document.get() == nullptr) return 8;

    // Each step maps "not found" to 10 and anything else to 1.
    auto failed = [](int code) { return code == 4 ? 10 : 1; };
    int error = 0;
    PNODE root = m_xmlpxd->GetDocumentElement(document.get(), &error);
    if (error != 0 || root == nullptr) {
        // A node that came back together with an error is still deleted. A null root without an
        // error is treated as not found and gives 10.
        if (root != nullptr) m_xmlpxd->DeleteNode(root);
        return failed(error == 0 ? 4 : error);
    }
    // Starting from null lets the cleanup loop skip levels that were never reached. From here on
    // there is no early return, so that loop always runs.
    PNODE colorElement = nullptr;
    PNODE borderlessElement = nullptr;
    PNODE purposeElement = nullptr;
    // Each search starts from the element found before it. The first failure skips the remaining
    // steps and keeps its code for the mapping below.
    int result = FindTypedElement(root, "availableprintcolormode", colorText, "printcolormode", colorElement);
    if (result == 0)
        result = FindTypedElement(colorElement, "availableborderlessprint", borderlessText, "borderlessprint",
                                  borderlessElement);
    if (result == 0)
        result = FindTypedElement(borderlessElement, "availableprint_purpose", purposeText, "print_purpose",
                                  purposeElement);
    std::string value;
    if (result == 0) result = GetAttributeValueByXPathInElement(purposeElement, "availableprintquality_rgb/@default", value);

    if (result != 0) {
        // A purpose missing from its list arrives as 4 and becomes 10; an ambiguous element
        // arrives as 1 and stays 1.
        result = failed(result);
    } else if (value.empty()) {
        COMLIB_LOG(L'e', 0, "Value is empty. element[%s] attribute[%s]", "availableprintquality_rgb", "default");
        result = 11;
    } else {
        // The caller receives the table's bit, not the number in the text: "3" gives 4. A keyword
        // the table lacks gives 0, still with result 0.
        uint16_t mask = 0;
        CPrintQualityParam().ConvertStringToInt(mask, nullptr, value);
        *out = mask;
    }
    // The nodes are deleted from the innermost outwards, while the document they came from is
    // still held.
    for (PNODE node : {purposeElement, borderlessElement, colorElement, root}) {
        if (node != nullptr) m_xmlpxd->DeleteNode(node);
    }
    return result;
}
