#pragma once

// One exchange of the device service through the device command core, and
// what the device library reads from its answer.

#include <string>
#include <utility>
#include <vector>

#include "src/shared/printer_connect_info.h"

namespace device {

struct AnswerNode {
    std::string name;
    std::string value;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<AnswerNode> children;
};

class DeviceAnswer {
public:
    std::vector<AnswerNode>& Elements() { return elements_; }

    // Each "ulvo:mac_address": (its "interface" attribute, its text).
    std::vector<std::pair<std::string, std::string>> MacAddresses() const;
    // The comma-separated names of every "ulvo:support_service".
    std::vector<std::string> SupportServices() const;
    // The answer as <cmd><ulvo:contents><ulvo:param_set>...; elements of
    // other namespaces than the command's are left out.
    bool WriteXml(const char* path) const;

private:
    std::vector<AnswerNode> elements_;
};

// GetCapability (or any operation without parameters) of `service`; 0 and
// the answer, else the command core's result (8 for an NG answer).
uint32_t AskDevice(const PrinterConnectInfo* connect, const char* service, const char* operation,
                   DeviceAnswer* answer);

}  // namespace device
