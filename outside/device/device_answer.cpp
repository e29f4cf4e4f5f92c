/*
 * Sends one command to a device service and keeps the answer as a tree that callers can search or
 * write out as XML. AskDevice runs the exchange and copies the response's parameters into a
 * DeviceAnswer. The readers then look for elements by their prefixed names among the top-level
 * nodes, while WriteXml walks the whole tree.
 */
#include "outside/device/device_answer.h"

#include <cstring>
#include <memory>

#include "outside/device/qunbclDevice.h"
#include "platform/atomic_file.h"
#include "src/shared/maker_namespace.h"
#include "src/ulvoseq/request.h"
#include "src/ulvoseq/response_filter.h"
#include "src/ulvoseq/sequence.h"

namespace device {

namespace {

constexpr int32_t kGetCapability = 0;
constexpr int32_t kGetStatus = 1;

// Recursively copies names, values, attributes and children into strings of our own, so the answer
// stays usable after the sequence and filter of AskDevice are gone. Null texts become empty
// strings, and a null array counts as empty whatever its count says.
AnswerNode Copy(const transport_node_t& node)
{
    AnswerNode copy;
    copy.name = node.name != nullptr ? node.name : "";
    copy.value = node.value != nullptr ? node.value : "";
    for (uint32_t i = 0; node.attributes != nullptr && i < node.attributeCount; ++i) {
        const transport_node_t& attribute = node.attributes[i];
        copy.attributes.emplace_back(attribute.name != nullptr ? attribute.name : "",
                                     attribute.value != nullptr ? attribute.value : "");
    }
    for (uint32_t i = 0; node.children != nullptr && i < node.childCount; ++i)
        copy.children.push_back(Copy(node.children[i]));
    return copy;
}

std::string Escape(const std::string& text)
{
    // Working character by character keeps the ampersand of a replacement from being escaped
    // again: "a<b" becomes "a&lt;b". Apostrophes can stay as they are because WriteNode puts
    // attributes in double quotes.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Only names of the two declared prefixes, or without prefix, can be written.
bool Writable(const std::string& name)
{
    const size_t colon = name.find(':');
    if (colon == std::string::npos) return !name.empty();
    const std::string prefix = name.substr(0, colon);
    // The root element in WriteXml declares just these two, and any other prefix would leave the
    // file with an unbound namespace. A further prefix has to be added in both places.
    return prefix == "ulvo" || prefix == "vxn";
}

void WriteNode(const AnswerNode& node, std::string& out)
{
    // A name that cannot be written drops the element with its text and all its children, whereas
    // an unwritable attribute is dropped alone.
    if (!Writable(node.name)) return;
    out += "<" + node.name;
    for (const auto& [name, value] : node.attributes) {
        if (Writable(name)) out += " " + name + "=\"" + Escape(value) + "\"";
    }
    out += ">" + Escape(node.value);
    for (const AnswerNode& child : node.children) WriteNode(child, out);
    out += "</" + node.name + ">";
}

std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Allowing start to equal the size covers a trailing comma: "a,,b," yields "a" and "b", and
    // the last, empty part is skipped. Spaces around names are kept.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty()) parts.push_back(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> DeviceAnswer::MacAddresses() const
{
    std::vector<std::pair<std::string, std::string>> found;
    for (const AnswerNode& node : elements_) {
        if (node.name != "ulvo:mac_address" || node.value.empty()) continue;
        std::string interface;
        // If the attribute is missing, the address is still reported, with an empty interface
        // name.
        for (const auto& [name, value] : node.attributes)
            if (name == "interface") interface = value;
        found.emplace_back(interface, node.value);
    }
    return found;
}

std::vector<std::string> DeviceAnswer::SupportServices() const
{
    std::vector<std::string> services;
    for (const AnswerNode& node : elements_) {
        if (node.name != "ulvo:support_service") continue;
        for (std::string& name : SplitCommas(node.value)) services.push_back(std::move(name));
    }
    return services;
}

bool DeviceAnswer::WriteXml(const char* path) const
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cmd xmlns:ulvo=\"" +
                      core::MakerNamespaceUri(core::kCommonCommandPath) + "\" xmlns:vxn=\"" +
                      core::MakerNamespaceUri(core::kVendorCommandPath) + "\"><ulvo:contents><ulvo:param_set>";
    for (const AnswerNode& node : elements_) WriteNode(node, xml);
    xml += "</ulvo:param_set></ulvo:contents></cmd>\n";
    return platform::WriteFileAtomically(path, xml);
}

uint32_t AskDevice(const PrinterConnectInfo* connect, const char* service, const char* operation,
                   DeviceAnswer* answer)
{
    int32_t operationId = -1;
    if (std::strcmp(operation, "GetCapability") == 0) operationId = kGetCapability;
    if (std::strcmp(operation, "GetStatus") == 0) operationId = kGetStatus;
    // An unknown operation is turned away before anything is sent.
    if (operationId < 0) return PD_DEVICE_E_PARAMETER;
    CSimpleSeq sequence(0, false);
    CSimpleRequest request(service, operationId, sequence.GetJobDescription(), kPhaseStart);
    CResponseFilter filter;
    if (uint32_t result = sequence.startAll(&request, connect, &filter); result != 0) return result;
    // An exchange can succeed while the device itself answers with a refusal, so the response
    // result is checked apart from startAll. A missing document gives the same code.
    if (filter.GetResponseResult() != kResponseOk) return 8;
    const cmdspec_t* document = filter.GetResponseNode(0);
    if (document == nullptr) return 8;
    for (uint32_t i = 0; document->params != nullptr && i < document->paramCount; ++i)
        answer->Elements().push_back(Copy(document->params[i]));
    return 0;
}

}  // namespace device
