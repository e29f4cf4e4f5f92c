/*
 * Picks the print queues that belong to one printer out of those a source lists. A queue's driver
 * name must first contain the model name; then the host parsed from its device URI must equal the
 * printer's address, both in lower case. A URI that yields no host cannot rule a queue out, so the
 * driver match alone decides.
 */
#include "common/update_send/driver_queues.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace update_send {

namespace {

std::string Lower(std::string text)
{
    // The unsigned char parameter keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string NetworkHostOfDeviceUri(const std::string& deviceUri)
{
    static constexpr std::array<std::string_view, 7> kNetworkSchemes = {"socket", "ipp",  "ipps", "lpd",
                                                                        "http",   "https", "smb"};
    const size_t colon = deviceUri.find("://");
    if (colon == std::string::npos) return {};
    const std::string scheme = Lower(deviceUri.substr(0, colon));
    if (std::find(kNetworkSchemes.begin(), kNetworkSchemes.end(), scheme) == kNetworkSchemes.end()) return {};
    std::string authority = deviceUri.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // User info goes before the port is cut, otherwise "user:pw@host:631" would end at the user's
    // colon.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed IPv6 host has colons of its own, so it ends at the bracket: "[FE80::1]:631"
    // gives "fe80::1". Without a closing bracket the result is empty.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : Lower(authority.substr(1, close - 1));
    }
    return Lower(authority.substr(0, authority.find(':')));
}

bool FindPrintQueuesByDriver(const std::string& modelName, const std::string& printerAddress,
                             pdiscovery::PrintQueueSource& source, std::vector<std::string>* queues)
{
    if (queues == nullptr || modelName.empty()) return false;
    std::vector<pdiscovery::LocalQueue> listed;
    uint32_t error = 0;
    if (!source.Queues(listed, error)) return false;
    // Cleared only after the listing succeeded, so a failure leaves the caller's list as it was.
    queues->clear();
    const std::string otherModel = modelName + "S";
    const std::string address = Lower(printerAddress);
    for (const pdiscovery::LocalQueue& queue : listed) {
        const std::string& driver = queue.driverName;
        if (driver.find(modelName) == std::string::npos) continue;
        if (driver.find(otherModel) != std::string::npos) continue;
        // Two printers of one model each have their queue: the device URI
        // tells them apart where it names the printer's host.
        if (!address.empty()) {
            const std::string host = NetworkHostOfDeviceUri(queue.portName);
            if (!host.empty() && host != address) continue;
        }
        queues->push_back(queue.printerName);
    }
    return true;
}

}  // namespace update_send
