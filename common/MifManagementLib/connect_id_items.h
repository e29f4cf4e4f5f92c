#pragma once

// Private to the store: the items of a connection-id file without its
// head-height names. The slot scans compare only items, so they read them
// without the machine-wide head-height lock: a lock held elsewhere must
// neither stall a scan of fifty slots nor hide a printer's own slot.

#include <cstdint>
#include <string>

struct ConnectIdentifier;

// 0; 2 empty path or no record; 43 unreadable or a value invalid. The
// record's head heights are kept as they were.
int32_t ReadConnectIdItems(const std::string& path, ConnectIdentifier* record);
