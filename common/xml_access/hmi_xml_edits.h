#pragma once

// Edits and reads of an HMI file done on its XML directly, through the XPath
// interface of the XML document library (loaded for each operation), and
// the small list helpers they share.
//
// Results: 0 success; 3 the library cannot be loaded (KeepOnlySelectedQuality:
// 17), the file cannot be opened, or an element, list entry or attribute the
// operation needs is missing; 4 a change or the save was refused; 17 an
// empty or unconvertible path, a missing library function or a purpose
// other than 0, 2 and 3. Nothing is saved unless the whole operation
// succeeds. Nothing is logged.

#include <cstdint>
#include <string>
#include <vector>

#include "common/model/hmi_data.h"
#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "platform/module_loader.h"

enum HmiXmlEditResult : int {
    kHmiXmlOk = 0,
    kHmiXmlMissing = 3,
    kHmiXmlRefused = 4,
    kHmiXmlBadArgument = 17,
};

// Takes the quality type out of the RGB quality list of the colour and of
// the monochrome print colour mode (the first list below each mode) and
// removes that quality's element beside the list; saves when both modes
// were changed. A mode whose list does not hold the type gives 3 and
// nothing is saved.
int RemovePrintQuality(const std::string& hmiPath, const std::string& qualityType);
// Cuts the file down to one print purpose (0 "photo", 2 "cad",
// 3 "fluorescence") and, within it, the quality of type qualityIndex + 1
// (qualities and purposes typed "all" stay).
int KeepOnlySelectedQuality(const std::string& hmiPath, int32_t purpose, int32_t qualityIndex);
// Reads the default print purpose of the colour mode (of the "all" mode in
// a file named "HMI2.xml" without a colour mode) into `item`, which becomes
// an empty print purpose of the matching PrintPurposeMaskTable id.
int ReadDefaultPrintPurpose(const std::string& hmiPath, CHmiInfoBase& item);

// Appends the pieces of `text` between separators to `out`, empty pieces
// included (a text without separator is one piece).
void SplitString(const std::string& text, char separator, std::vector<std::string>& out);
// Removes every element equal to `text`; true when one was removed.
bool RemoveStringFromList(std::vector<std::string>& list, const std::string& text);
// Appends the elements to `out`, separated by ",".
void JoinWithComma(const std::vector<std::string>& list, std::string& out);
// When `value` is one of the comma-separated entries of the list element,
// makes it the list's only entry and its "default" attribute; true only
// when both were set.
bool NarrowAvailableList(platform::DynamicLibrary& module, XPHANDLE listNode, const std::string& value);
// `matches` tells whether the node's "type" attribute equals `text` or
// "all" (ASCII letters without case); false (and `matches` false) when the
// attribute cannot be read.
bool MatchesTypeAttribute(platform::DynamicLibrary& module, XPHANDLE node, const std::string& text, bool& matches);
