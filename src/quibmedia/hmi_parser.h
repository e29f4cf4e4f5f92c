// Reads and writes HMI documents over the XML binding: the basic reader
// (HMI_DATA) with the default-print-quality lookup, the writer, and the
// strict extended reader (HMI_DATA_EX).
#pragma once

#include <cstdint>
#include <string>

#include "src/quibmedia/qunbclMedia.h"
#include "src/xmlpxd/CMediaFileParser.h"

class CHmiParam;

class CHmiParser : public CMediaFileParser {
public:
    // ---- basic reader ----
    // Fills a zeroed record: 0 done; 4 stopped early at a missing element,
    // with what came before it in place; 1 failure; 2 null argument;
    // otherwise the XML library's code. The caller releases what was filled.
    int GetDataFromFile(const char* path, HMI_DATA* record);
    // The same from a document parsed already (null: as a file that does
    // not parse).
    int GetDataFromDocument(PXDDOC document, HMI_DATA* record);
    int ParsePrintColorMode(PNODE element, HMI_PRINT_COLOR_MODE* item);
    int ParseBorderlessPrint(PNODE element, HMI_BORDERLESS_PRINT* item);
    int ParsePrintPurpose(PNODE element, HMI_PRINT_PURPOSE* item);
    int ParsePrintQuality(PNODE element, HMI_PRINT_QUALITY* item);
    static bool ConvertMediumCategory(const char* text, uint8_t* out);

    // 0, 1, 6, 8, 10, 11, 3001; `out` is written only on success.
    int ReadDefaultPrintQuality(const char* path, uint16_t colorMode, uint16_t borderless, uint16_t purpose,
                                int32_t* out);
    int FindTypedElement(PNODE parent, const char* listName, const std::string& type, const char* elementName,
                         PNODE& out);

    // ---- writer ----
    // 0; 1; 6 null argument or no binding; 8 not exactly one medium element.
    int SetDataToFile(const char* path, const HMI_DATA* record);
    int WritePrintColorModes(PNODE medium, const HMI_PRINT_COLOR_MODE* items, uint32_t count);
    int WriteBorderlessPrints(PNODE element, const HMI_BORDERLESS_PRINT* items, uint32_t count);
    int WritePrintPurposes(PNODE element, const HMI_PRINT_PURPOSE* items, uint32_t count);
    int WritePrintQualities(PNODE element, const HMI_PRINT_QUALITY* items, uint32_t count);
    static bool JoinStrings(char* const* entries, uint32_t count, std::string& text);

    // ---- extended reader ----
    // 0 with the record filled; otherwise the record is left as it was:
    // 1, 6, 7 or 8.
    int GetDataFromFileEx(const char* path, HMI_DATA_EX* record);
    int GetDataFromDocumentEx(PXDDOC document, HMI_DATA_EX* record);
    int ParsePrintColorModeEx(PNODE element, HMI_PRINT_COLOR_MODE_EX* item);
    int ParseBorderlessPrintEx(PNODE element, HMI_BORDERLESS_PRINT_EX* item);
    int ParsePrintPurposeEx(PNODE element, HMI_PRINT_PURPOSE_EX* item);
    int ParsePrintQualityList(PNODE element, const char* elementName, const char* listName,
                              HMI_PRINT_QUALITY_LIST* list);
    int ParsePrintQualityEx(PNODE element, HMI_PRINT_QUALITY_EX* item);
    int ParseStringList(PNODE element, HMI_STRING_LIST* list, bool unconstrainedAllowed);

private:
    struct ReadLevelNames;
    template <class Item, class Child>
    int ParseTreeLevel(const ReadLevelNames& names, PNODE element, Item* item);
    int ParseChild(PNODE element, HMI_BORDERLESS_PRINT* item) { return ParseBorderlessPrint(element, item); }
    int ParseChild(PNODE element, HMI_PRINT_PURPOSE* item) { return ParsePrintPurpose(element, item); }
    int ParseChild(PNODE element, HMI_PRINT_QUALITY* item) { return ParsePrintQuality(element, item); }

    struct LevelNames;
    template <class Item>
    int RebuildLevel(const LevelNames& names, PNODE parent, const Item* items, uint32_t count);
    int WriteNextLevel(PNODE clone, const HMI_PRINT_COLOR_MODE& item);
    int WriteNextLevel(PNODE clone, const HMI_BORDERLESS_PRINT& item);
    int WriteNextLevel(PNODE clone, const HMI_PRINT_PURPOSE& item);

    struct ExLevelNames;
    template <class Item, class Child>
    int ParseTreeLevelEx(const ExLevelNames& names, PNODE element, Item* item);
    int ParseChildEx(PNODE element, HMI_BORDERLESS_PRINT_EX* item) { return ParseBorderlessPrintEx(element, item); }
    int ParseChildEx(PNODE element, HMI_PRINT_PURPOSE_EX* item) { return ParsePrintPurposeEx(element, item); }
};
