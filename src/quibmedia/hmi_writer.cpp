// The HMI writer: puts an HMI_DATA record back into an existing document and
// saves it once, only when every value and the whole tree were written.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "src/quibmedia/hmi_param.h"
#include "src/quibmedia/hmi_parser.h"
#include "src/quibmedia/xml_handles.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

using mediaxml::NodeHandle;
using mediaxml::NodeList;
using mediaxml::OpenDocument;

// What differs between the three rebuilt levels.
struct CHmiParser::LevelNames {
    const char* children;       // the elements rebuilt
    const CHmiParam& typeTable;
    const char* listChild;      // the list each new element gets
    const CHmiParam& listTable;
    // WritePrintColorModes passes 2 here, the two lower levels 6.
    int nullResult;             // for a null parent or item array
    bool boundByChildren;       // take no more items than the level has elements
};

namespace {

// The mask that RebuildLevel writes into listChild of a new element. Each level keeps it under
// another name, so the overload for the item type picks the field.
uint16_t ListValue(const HMI_PRINT_COLOR_MODE& item) { return item.borderless_modes; }
uint16_t ListValue(const HMI_BORDERLESS_PRINT& item) { return item.print_purposes; }
uint16_t ListValue(const HMI_PRINT_PURPOSE& item) { return item.print_qualities; }

// A purpose without qualities keeps its template's quality list and
// quality elements as they are.
bool KeepsTemplateList(const HMI_PRINT_COLOR_MODE&) { return false; }
bool KeepsTemplateList(const HMI_BORDERLESS_PRINT&) { return false; }
bool KeepsTemplateList(const HMI_PRINT_PURPOSE& item) { return item.print_qualities == 0; }

}  // namespace

// These overloads close the recursion: RebuildLevel calls WriteNextLevel on a fresh clone, which
// calls RebuildLevel again for the level below. It ends at the print purposes, whose qualities are
// edited in place by WritePrintQualities.
int CHmiParser::WriteNextLevel(PNODE clone, const HMI_PRINT_COLOR_MODE& item)
{
    return WriteBorderlessPrints(clone, item.items, item.count);
}

int CHmiParser::WriteNextLevel(PNODE clone, const HMI_BORDERLESS_PRINT& item)
{
    return WritePrintPurposes(clone, item.items, item.count);
}

int CHmiParser::WriteNextLevel(PNODE clone, const HMI_PRINT_PURPOSE& item)
{
    return WritePrintQualities(clone, item.items, item.count);
}

// Replaces the child elements of parent with one clone for each item taken, using the present
// children as templates. It works in two phases: first all clones are made and filled, lower
// levels included, while parent is left alone; then the old children are removed and the clones
// appended. A failure in the first phase therefore leaves parent's children as they were.
template <class Item>
int CHmiParser::RebuildLevel(const LevelNames& names, PNODE parent, const Item* items, uint32_t count)
{
    if (parent == nullptr || items == nullptr || m_xmlpxd == nullptr) return names.nullResult;
    NodeList children(*this);
    // Each new element is a copy of an old one, so a level without elements cannot be rebuilt, and
    // the code for absent (4) is returned like any other failure.
    int result = SelectNodesByXPathInElement(parent, names.children, children.nodes, children.count);
    if (result != 0) return result;

    std::map<uint16_t, PNODE> byType;
    for (unsigned int i = 0; i < children.count; ++i) {
        std::string type;
        // A child without a type cannot serve as a template, but it is still removed with the
        // others below. If two children share a type, the later one becomes the template.
        if (GetAttributeValueByName(children.nodes[i], "type", type) != 0) continue;
        uint16_t mask = 0;
        names.typeTable.ConvertStringToInt(mask, nullptr, type);
        byType[mask] = children.nodes[i];
    }

    // The record's count bounds every level; below the colour modes no more
    // items are taken than the level already has elements.
    const uint32_t taken = names.boundByChildren ? std::min<uint32_t>(count, children.count) : count;
    std::vector<PNODE> made;
    // Gives back the handles held in made. It also runs after the clones were appended
    // successfully, so it is not what takes elements out of the tree; RemoveElement does that.
    auto releaseMade = [&] {
        for (PNODE node : made) m_xmlpxd->DeleteNode(node);
    };
    // With 5 items and 3 elements a lower level makes 3 clones and ignores the last two items,
    // while the colour modes make 5. With 2 items and 3 elements 2 are made, and the third element
    // disappears with the old ones.
    for (uint32_t i = 0; i < taken; ++i) {
        const Item& item = items[i];
        auto found = byType.find(item.type);
        // An element whose type converts to 0xFFFF stands in as template for a type that has none
        // of its own. Without either, the rebuild stops with 4.
        if (found == byType.end()) found = byType.find(0xFFFF);
        if (found == byType.end()) {
            releaseMade();
            return 4;
        }
        int error = 0;
        // The lower levels look for their own templates inside this clone, so it has to bring its
        // descendants along.
        PNODE clone = m_xmlpxd->CloneElement(found->second, 1, &error);
        if (error != 0 || clone == nullptr) {
            if (clone != nullptr) m_xmlpxd->DeleteNode(clone);
            releaseMade();
            return error != 0 ? error : 1;
        }
        // Recorded at once, so that every failure from here on releases this clone with the
        // others.
        made.push_back(clone);

        std::string text;
        names.typeTable.ConvertIntToString(item.type, text);
        // The type is always rewritten, because the clone may come from the 0xFFFF template and
        // would otherwise carry that type.
        if (m_xmlpxd->SetAttribute(clone, "type", text.c_str()) != 0) {
            releaseMade();
            return 1;
        }
        // Skipping the whole block also skips WriteNextLevel. A purpose without qualities may have
        // a null item array, for which WritePrintQualities would return 6.
        if (!KeepsTemplateList(item)) {
            names.listTable.ConvertIntToString(ListValue(item), text);
            int set = SetElementValueByXPathInElement(clone, names.listChild, text, 0);
            // A template without the list element (4) is accepted.
            if (set != 0 && set != 4) {
                releaseMade();
                return 1;
            }
            int next = WriteNextLevel(clone, item);
            if (next != 0) {
                releaseMade();
                return next;
            }
        }
    }

    // From here on parent itself changes, and a failure can leave it without some of its children.
    // That stays in memory: the error makes SetDataToFile return before Save.
    for (unsigned int i = 0; i < children.count && result == 0; ++i) result = m_xmlpxd->RemoveElement(children.nodes[i]);
    for (size_t i = 0; i < made.size() && result == 0; ++i) {
        int error = 0;
        // Appending in the order of made gives the elements the order of the record's items. The
        // call hands back a node of its own, which is released right away.
        PNODE appended = m_xmlpxd->AppendChild(parent, made[i], &error);
        if (appended != nullptr) m_xmlpxd->DeleteNode(appended);
        result = error;
    }
    releaseMade();
    return result;
}

int CHmiParser::WritePrintColorModes(PNODE medium, const HMI_PRINT_COLOR_MODE* items, uint32_t count)
{
    const CPrintColorModeParam types;
    const CBorderlessPrintParam lists;
    // The only level not bounded by its present elements, so the record can add colour modes to a
    // document.
    const LevelNames names{"printcolormode", types, "availableborderlessprint", lists, 2, false};
    return RebuildLevel(names, medium, items, count);
}

int CHmiParser::WriteBorderlessPrints(PNODE element, const HMI_BORDERLESS_PRINT* items, uint32_t count)
{
    const CBorderlessPrintParam types;
    const CPrintPurposeParam lists;
    const LevelNames names{"borderlessprint", types, "availableprint_purpose", lists, 6, true};
    return RebuildLevel(names, element, items, count);
}

int CHmiParser::WritePrintPurposes(PNODE element, const HMI_PRINT_PURPOSE* items, uint32_t count)
{
    const CPrintPurposeParam types;
    const CPrintQualityParam lists;
    const LevelNames names{"print_purpose", types, "availableprintquality_rgb", lists, 6, true};
    return RebuildLevel(names, element, items, count);
}

// Edits the existing printquality_rgb elements instead of rebuilding them, so an element that no
// item matches keeps its values. There is no 0xFFFF fallback here: an unmatched type returns 4. An
// early return may leave some elements edited, but they belong to a clone that RebuildLevel then
// releases.
int CHmiParser::WritePrintQualities(PNODE element, const HMI_PRINT_QUALITY* items, uint32_t count)
{
    if (element == nullptr || items == nullptr || m_xmlpxd == nullptr) return 6;
    NodeList children(*this);
    int result = SelectNodesByXPathInElement(element, "printquality_rgb", children.nodes, children.count);
    if (result != 0) return result;

    CPrintQualityParam qualityTable;
    CResolutionParam resolutionTable;
    std::map<uint16_t, PNODE> byType;
    for (unsigned int i = 0; i < children.count; ++i) {
        std::string type;
        if (GetAttributeValueByName(children.nodes[i], "type", type) != 0) continue;
        uint16_t mask = 0;
        qualityTable.ConvertStringToInt(mask, nullptr, type);
        byType[mask] = children.nodes[i];
    }

    const uint32_t taken = std::min<uint32_t>(count, children.count);
    for (uint32_t i = 0; i < taken; ++i) {
        const HMI_PRINT_QUALITY& item = items[i];
        auto found = byType.find(item.type);
        if (found == byType.end()) return 4;
        PNODE quality = found->second;

        std::string text;
        resolutionTable.ConvertIntToString(item.resolutions, text);
        int set = SetElementValueByXPathInElement(quality, "availableresolution", text, 0);
        if (set != 0 && set != 4) return 1;

        // The default is the attribute the reader takes it from.
        NodeList defaults(*this);
        int selected = SelectNodesByXPathInElement(quality, "availableresolution/@default", defaults.nodes,
                                                   defaults.count);
        // Without a default attribute (4) the loop below has nothing to set; the attribute is not
        // created.
        if (selected != 0 && selected != 4) return 1;
        resolutionTable.ConvertIntToString(item.default_resolution, text);
        for (unsigned int j = 0; j < defaults.count; ++j) {
            if (m_xmlpxd->PutAttributeValue(defaults.nodes[j], text.c_str()) != 0) return 1;
        }

        set = SetElementValueByXPathInElement(quality, "output_icc", "", 0);
        if (set != 0 && set != 4) return 1;
        // A null file name leaves the profile empty.
        set = SetElementValueByXPathInElement(quality, "output_icc", item.output_icc != nullptr ? item.output_icc : "", 1);
        if (set != 0 && set != 4) return 1;
    }
    return 0;
}

// Joins the entries with commas, the separator the extended reader splits at: "a" and "b" give
// "a,b". An empty list or a null entry returns false, and text is then left unchanged because the
// result is built in a local string.
bool CHmiParser::JoinStrings(char* const* entries, uint32_t count, std::string& text)
{
    if (count == 0 || entries == nullptr) return false;
    std::string joined;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i] == nullptr) return false;
        if (i > 0) joined += ',';
        joined += entries[i];
    }
    text = joined;
    return true;
}

// Changes the opened document step by step in memory and touches the file with the single Save at
// the end, so an error on the way leaves the file as it was. The file must already exist with
// exactly one /medium element. Bad arguments give 6, a wrong number of medium elements 8 and other
// failures 1.
int CHmiParser::SetDataToFile(const char* path, const HMI_DATA* record)
{
    if (path == nullptr || record == nullptr || m_xmlpxd == nullptr) return 6;
    COMLIB_LOG(L'd', 0, "WriteHmiFile sequence start success");
    int result = 0;
    {
        OpenDocument document(*m_xmlpxd, path);
        // The node handles are locals of this lambda, so they are gone before document, which is
        // declared outside it, is destroyed.
        auto write = [&]() -> int {
            if (document.get() == nullptr) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(document.error()), "fail xmlparser CreateDocByFile");
                return 1;
            }
            unsigned int mediums = 0;
            // Asks for the count alone, with no array. A second medium element is refused here,
            // before anything is changed.
            int code = m_xmlpxd->SelectNodes(document.get(), "/medium", nullptr, 0, &mediums);
            if (code != 0 || mediums != 1) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail SelectNodes get count %s", "medium");
                return 8;
            }
            NodeHandle medium(*m_xmlpxd);
            unsigned int fetched = 0;
            code = m_xmlpxd->SelectNodes(document.get(), "/medium", &medium.node, 1, &fetched);
            if (code != 0 || fetched != 1 || medium.node == nullptr) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail SelectNodes get %s", "medium");
                return 1;
            }

            code = SetElementValueByXPath(document.get(), "/medium/format_version", record->format_version);
            if (code != 0 && code != 4) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail SetElementValueByXPath %s", "format_version");
                return 1;
            }

            char category[8];
            // At least two digits: 5 becomes "05", 44 stays "44".
            int length = std::snprintf(category, sizeof category, "%02u", static_cast<unsigned>(record->medium_category));
            if (length < 0 || static_cast<size_t>(length) >= sizeof category) {
                COMLIB_LOG(L'e', 1, "Failed to convert to string(%u)", static_cast<unsigned>(record->medium_category));
                return 1;
            }
            // A file that already holds the record's category keeps its text
            // as it stands. The whole number is compared: the record's 8 bits
            // equal the low byte of other categories too (44 of 300), and a
            // category the caller set must reach the file.
            std::string current;
            uint32_t currentCategory = 0;
            // A missing element or text that is not a number makes this false, and the write is
            // then attempted. For a category of 5, a file that says "5" keeps "5" and does not
            // become "05".
            const bool unchanged = GetElementValueByXPath(document.get(), "/medium/medium_category", current) == 0 &&
                                   admbase::string10_to_uint32(current.c_str(), 10, &currentCategory) &&
                                   currentCategory == record->medium_category;
            code = unchanged ? 0 : SetElementValueByXPath(document.get(), "/medium/medium_category", category);
            if (code != 0 && code != 4) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail SetElementValueByXPath %s", "medium_category");
                return 1;
            }

            std::string bins;
            // A record without input bins is refused, because JoinStrings returns false for an
            // empty list.
            if (!JoinStrings(record->input_bins, record->input_bin_count, bins)) {
                COMLIB_LOG(L'e', 1, "fail parse %s", "availableinputbinid");
                return 1;
            }
            code = SetElementValueByXPath(document.get(), "/medium/availableinputbinid", bins.c_str());
            if (code != 0 && code != 4) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail SetElementValueByXPath %s", "availableinputbinid");
                return 1;
            }

            NodeList defaults(*this);
            code = SelectNodesByXPath(document.get(), "/medium/availableinputbinid/@default", defaults.nodes,
                                      defaults.count);
            if (code == 4) code = 0;
            // Checked before the loop, so a record without a default bin fails even if the
            // document has no default attribute to fill. An absent attribute alone (4) is fine and
            // was turned into 0 above.
            if (code == 0 && record->default_input_bin == nullptr) code = 2;
            for (unsigned int i = 0; i < defaults.count && code == 0; ++i)
                code = m_xmlpxd->PutAttributeValue(defaults.nodes[i], record->default_input_bin);
            if (code != 0) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail SetAttributeValueByXPath %s - %s",
                           "availableinputbinid", "default");
                return 1;
            }

            std::string modes;
            CPrintColorModeParam().ConvertIntToString(record->print_color_modes, modes);
            code = SetElementValueByXPath(document.get(), "/medium/availableprintcolormode", modes.c_str());
            if (code != 0 && code != 4) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail SetElementValueByXPath %s",
                           "availableprintcolormode");
                return 1;
            }

            // The codes from the tree (2, 4, 6 and others) are all reported as 1. This comes last
            // before Save because it is the step that removes and replaces elements.
            if (WritePrintColorModes(medium.node, record->color_mode_items, record->color_mode_count) != 0) return 1;
            return m_xmlpxd->Save(document.get(), path) == 0 ? 0 : 1;
        };
        result = write();
    }
    COMLIB_LOG(L'd', 0, "WriteHmiFile end (result = %lu)", static_cast<unsigned long>(result));
    return result;
}
