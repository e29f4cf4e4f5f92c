/*
 * Reads and rewrites a table of head heights and their keywords held in an XML file, using an XML
 * library that is loaded at run time. Both directions go through one short-lived XPathFile, which
 * must be bound, then opened, then queried, in that order. Reading turns the selected nodes into a
 * map; saving swaps the old nodes for ones built from a map and serializes the document back to
 * the same path. Failures are logged where they are found and reach the caller as
 * kDeviceCapabilityFailed.
 */
#include "common/capability_parsers/device_capability_parser.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

#include "common/foundation/app_log.h"
#include "common/xml_access/xml_library.h"
#include "src/shared/maker_namespace.h"

// The records of this module carry its own name, whatever the file is called.
#define PARSER_LOG(...) \
    WriteAppLog(APP_LOG_ERROR, "DeviceCapabilityParser.cpp", __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

namespace {

// The element name serves only the writer, because the reader picks its nodes by the caller's
// XPath; the attribute name is shared by both.
constexpr const char* kHeadHeightElement = "head_height_name";
constexpr const char* kHeadHeightAttribute = "head_height";

// One file opened through the XPath interface for one call. The document is
// closed before the library is freed, on every path.
class XPathFile {
public:
    XPathFile() = default;
    // A document exists only after a successful Bind, so closeDoc_ is set whenever document_ is.
    // The module_ member is destroyed after this body has run, so the function is still loaded
    // when it is called.
    ~XPathFile()
    {
        if (document_ != nullptr) closeDoc_(document_);
    }
    // A copy would hold the same document handle and close it a second time.
    XPathFile(const XPathFile&) = delete;
    XPathFile& operator=(const XPathFile&) = delete;

    // Loads the library and binds what every call needs; false (logged) when
    // the library or one of them is missing.
    bool Bind()
    {
        module_ = LoadXmlLibrary();
        if (!module_.IsLoaded()) {
            PARSER_LOG("failed to load %s.", kXmlLibraryName);
            return false;
        }
        // The chain stops at the first missing function and leaves the later pointers null, so
        // Open and Select may be called only after this returned true.
        return Resolve("xpCreateDoc", createDoc_) && Resolve("xpXPathSelectNodes", select_) &&
               Resolve("xpCloseDoc", closeDoc_) && Resolve("xpGetLastError", lastError_);
    }

    // The function type is deduced from the slot, but nothing checks it against the name: the two
    // must be kept in step by hand.
    template <class Function>
    bool Resolve(const char* name, Function*& slot)
    {
        slot = module_.Function<Function>(name);
        if (slot == nullptr) PARSER_LOG("failed to get address of %s.", name);
        return slot != nullptr;
    }

    bool Open(const std::string& path)
    {
        XPHANDLE root = nullptr;
        // The handle goes straight into the member, so a document that came with an error code is
        // still closed by the destructor.
        const int error = createDoc_(&document_, &root, path.c_str(), 0, 0, 0);
        if (error != XD_OK || document_ == nullptr) {
            PARSER_LOG("failed to read file %s.", path.c_str());
            return false;
        }
        return true;
    }

    // The first item of the selection, or null; `failed` (logged) tells a
    // failed selection from an empty one.
    XPHANDLE Select(const char* xpath, const char* namespaces, bool* failed)
    {
        XPHANDLE first = select_(document_, xpath, namespaces);
        *failed = first == nullptr && lastError_(document_) != XD_OK;
        if (*failed) PARSER_LOG("failed to select nodes by XPath.");
        return first;
    }

    XPHANDLE Document() const { return document_; }

private:
    platform::DynamicLibrary module_;
    XPHANDLE document_ = nullptr;
    decltype(::xpCreateDoc)* createDoc_ = nullptr;
    decltype(::xpXPathSelectNodes)* select_ = nullptr;
    decltype(::xpCloseDoc)* closeDoc_ = nullptr;
    decltype(::xpGetLastError)* lastError_ = nullptr;
};

}  // namespace

std::string DeviceCapabilityNamespaces()
{
    return "xmlns:ulvo=\"" + core::MakerNamespaceUri(core::kCommonCommandPath) + "\"";
}

// The first attribute with the right name decides. Callers must take any negative result as
// failure: -1 stands for a missing or unreadable attribute, while a negative number in the file is
// returned as it is.
int32_t GetHeadHeightAttribute(int32_t count, const XPATTRIBUTE* attributes)
{
    if (attributes == nullptr) {
        PARSER_LOG("invalid parameter.");
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        const XPATTRIBUTE& pair = attributes[i];
        if (pair.name == nullptr || pair.value == nullptr || std::string_view(pair.name) != kHeadHeightAttribute)
            continue;
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an old ERANGE would make a good
        // value look out of range.
        errno = 0;
        const long long value = std::strtoll(pair.value, &end, 10);
        // Parsing in the wider type lets the range be checked before narrowing: 2147483648
        // converts without error but is refused here, one above the int32_t maximum.
        if (end == pair.value || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max()) {
            PARSER_LOG("val Attribute of HeadHeightName is not a number or too large number.");
            return -1;
        }
        if (value < 0) PARSER_LOG("attribute is negative value.");
        return static_cast<int32_t>(value);
    }
    return -1;
}

// The map is cleared before the file is touched, so a failure later on leaves it empty or partly
// filled. A selection without nodes is a success with an empty map, and of two nodes with the same
// height the later one wins.
int ParseHeadHeightName(const std::string& path, HeadHeightNameMap* names, const char* xpath,
                        const char* namespaces)
{
    if (names == nullptr || xpath == nullptr) {
        PARSER_LOG("invalid parameter.");
        return kDeviceCapabilityFailed;
    }
    names->clear();
    XPathFile file;
    decltype(::xpReadNode)* readNode = nullptr;
    decltype(::xpListGetNext)* next = nullptr;
    if (!file.Bind() || !file.Resolve("xpReadNode", readNode) || !file.Resolve("xpListGetNext", next))
        return kDeviceCapabilityFailed;
    if (!file.Open(path)) return kDeviceCapabilityFailed;

    bool failed = false;
    XPHANDLE item = file.Select(xpath, namespaces, &failed);
    if (failed) return kDeviceCapabilityFailed;
    for (; item != nullptr; item = next(item)) {
        const XPNODE* record = nullptr;
        if (readNode(item, &record) != XD_OK || record == nullptr || record->attributeCount <= 0 ||
            record->attributes == nullptr) {
            PARSER_LOG("failed to read node contents or there is no attribute.");
            return kDeviceCapabilityFailed;
        }
        const int32_t height = GetHeadHeightAttribute(record->attributeCount, record->attributes);
        if (height < 0) return kDeviceCapabilityFailed;
        // A string must not be assigned from a null pointer, so a node without a value fails the
        // whole call.
        if (record->value == nullptr) {
            PARSER_LOG("Node Value is nullptr.");
            return kDeviceCapabilityFailed;
        }
        (*names)[height] = record->value;
    }
    return kDeviceCapabilityOk;
}

// Adds one child per map entry: 120 with the keyword "high" becomes a head_height_name node with
// head_height "120" and the value "high". On failure the children already added stay under the
// parent, so the caller must not save the document.
bool AddHeadHeightNodes(const HeadHeightNameMap& names, XPHANDLE parent, decltype(::xpModifyNode)* modifyNode)
{
    if (parent == nullptr || modifyNode == nullptr) {
        PARSER_LOG("invalid parameter.");
        return false;
    }
    for (const auto& [height, keyword] : names) {
        // The attribute only points at this text, so it has to outlive the modifyNode call.
        const std::string heightText = std::to_string(height);
        const XPATTRIBUTE attribute{kHeadHeightAttribute, heightText.c_str()};
        XPNODE record{};
        record.name = kHeadHeightElement;
        record.value = keyword.c_str();
        record.attributeCount = 1;
        record.attributes = &attribute;
        if (modifyNode(parent, &record, XP_ADD_CHILD) == nullptr) {
            PARSER_LOG("failed to add nodes.");
            return false;
        }
    }
    return true;
}

// All changes are made in memory until the final serialize call, so an earlier failure returns
// without writing to the path. An empty map removes the old nodes and adds none.
int SaveHeadHeightName(const std::string& path, const HeadHeightNameMap& names)
{
    if (path.empty()) {
        PARSER_LOG("invalid parameter.");
        return kDeviceCapabilityFailed;
    }
    XPathFile file;
    decltype(::xpSerializeDoc)* serialize = nullptr;
    if (!file.Bind() || !file.Resolve("xpSerializeDoc", serialize)) return kDeviceCapabilityFailed;
    decltype(::xpListGetNext)* next = nullptr;
    decltype(::xpModifyNode)* modifyNode = nullptr;
    if (!file.Resolve("xpListGetNext", next) || !file.Resolve("xpModifyNode", modifyNode)) {
        PARSER_LOG("function address is null.");
        return kDeviceCapabilityFailed;
    }
    if (!file.Open(path)) return kDeviceCapabilityFailed;

    bool failed = false;
    XPHANDLE item = file.Select(kConnectIdHeadHeightXPath, nullptr, &failed);
    if (failed) return kDeviceCapabilityFailed;
    // The whole selection is taken before any node leaves the document.
    std::vector<XPHANDLE> oldNodes;
    // Each step to the next item starts from the current one, which therefore must still be in
    // place.
    for (; item != nullptr; item = next(item)) oldNodes.push_back(item);
    for (XPHANDLE node : oldNodes) {
        if (modifyNode(node, nullptr, XP_REMOVE_NODE) == nullptr) {
            PARSER_LOG("failed to remove node.");
            return kDeviceCapabilityFailed;
        }
    }

    // The new nodes all go under the first match.
    XPHANDLE items = file.Select(kConnectIdItemsXPath, nullptr, &failed);
    if (items == nullptr) {
        // Select has already logged a failed selection, so only an empty one is reported here.
        if (!failed) PARSER_LOG("failed to select nodes by XPath.");
        return kDeviceCapabilityFailed;
    }
    if (!AddHeadHeightNodes(names, items, modifyNode)) return kDeviceCapabilityFailed;
    if (serialize(file.Document(), path.c_str(), 0, 0, 1) != XD_OK) {
        PARSER_LOG("failed to save file.");
        return kDeviceCapabilityFailed;
    }
    return kDeviceCapabilityOk;
}
