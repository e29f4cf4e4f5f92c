#pragma once

// The print queues that drive a given printer, for the driver step after a
// send: a queue belongs to the printer when its driver (the queue's
// make-and-model) names the printer's model, and, where the queue's device
// URI names a network host, when that host is the printer's address.

#include <string>
#include <vector>

#include "src/pdiscovery/print_queues.h"

namespace update_send {

// False when the model name is empty (it would match every queue) or the
// queues cannot be listed; true with the matching queue names otherwise,
// also when none matches. A driver that names the model followed by "S" is
// another model's. An empty `printerAddress` matches every queue.
bool FindPrintQueuesByDriver(const std::string& modelName, const std::string& printerAddress,
                             pdiscovery::PrintQueueSource& source, std::vector<std::string>* queues);

// The host of a network device URI ("ipp://host:631/…"), lower case and
// without brackets; empty for URIs that name no network host (usb, file).
std::string NetworkHostOfDeviceUri(const std::string& deviceUri);

}  // namespace update_send
