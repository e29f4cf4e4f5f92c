#pragma once

// Head-height names: the head heights a printer offers, each an integer
// height with a keyword. They are read from the device service's capability
// answer (or from a printer's connection-id file) and written into the
// connection-id file "printer-connect-id.xml". Every call binds the XPath
// interface of the XML document library anew and frees it afterwards;
// failures are logged and reported as 17.

#include <cstdint>
#include <map>
#include <string>

#include "outside/xmlpxd/qunbclxmlpxd.h"

inline constexpr int kDeviceCapabilityOk = 0;
inline constexpr int kDeviceCapabilityFailed = 17;

// head height -> keyword
using HeadHeightNameMap = std::map<int32_t, std::string>;

// Where the device service's GetCapability answer keeps the head heights,
// with the namespace declaration that the expression needs.
inline constexpr const char* kDeviceHeadHeightXPath = "/cmd/ulvo:contents/ulvo:param_set/ulvo:head_height_name";
std::string DeviceCapabilityNamespaces();
// Where a connection-id file keeps them (no namespace).
inline constexpr const char* kConnectIdHeadHeightXPath =
    "/printer_connect_id_info/printer_connect_id_items/head_height_name";
inline constexpr const char* kConnectIdItemsXPath = "/printer_connect_id_info/printer_connect_id_items";

// Reads every element that `xpath` selects in the file into `names` (which
// is cleared first): the attribute "head_height" is the key, the text the
// keyword; a later element of a height replaces an earlier one. Entries read
// before a failure stay. `namespaces`: null or declarations `xmlns:p="uri"`.
int ParseHeadHeightName(const std::string& path, HeadHeightNameMap* names, const char* xpath,
                        const char* namespaces);

// Replaces every head-height element of the connection-id file by the
// entries of `names` (appended under its first `printer_connect_id_items`)
// and saves the file in place.
int SaveHeadHeightName(const std::string& path, const HeadHeightNameMap& names);

// The value of the pair named exactly "head_height" (the first one with a
// value), read as a decimal integer the way strtol reads it; -1 when there is
// none or it is no 32-bit number. A negative value comes back as it is.
int32_t GetHeadHeightAttribute(int32_t count, const XPATTRIBUTE* attributes);

// Appends one "head_height_name" element per entry, in ascending height, to
// `parent` through the library's xpModifyNode; false at the first refusal.
bool AddHeadHeightNodes(const HeadHeightNameMap& names, XPHANDLE parent, decltype(::xpModifyNode)* modifyNode);
