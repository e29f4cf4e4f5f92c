#include "outside/transport/response_set.h"

#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace transport {

namespace {

// Bounds the recursion of ToElement: top-level parameters have depth 1, so 64 levels pass and a
// 65th fails the whole spec, as does a tree that loops back on itself.
constexpr size_t kMaxSpecDepth = 64;

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<const cmdspec_t*, std::unique_ptr<ResponseSet>, std::less<>>& Registry()
{
    static std::map<const cmdspec_t*, std::unique_ptr<ResponseSet>, std::less<>> sets;
    return sets;
}

// With no NUL in the field strnlen returns size, so a full 768-byte field without an end gives
// false and is not read beyond its last byte.
bool Terminated(const char* field, size_t size)
{
    return ::strnlen(field, size) < size;
}

// The length is not checked here: 767 bytes plus the NUL just fill the field, which is the limit
// FitsRecord tests.
void CopyText(char (&field)[QMORLET_TEXT_SIZE], const std::string& text)
{
    std::memcpy(field, text.c_str(), text.size() + 1);
}

bool ToElement(const transport_node_t& node, size_t depth, ulvowire::Element& out)
{
    if (depth > kMaxSpecDepth || node.name == nullptr) return false;
    if ((node.childCount > 0 && node.children == nullptr) || (node.attributeCount > 0 && node.attributes == nullptr))
        return false;
    out.name = node.name;
    out.value = node.value != nullptr ? node.value : "";
    for (uint32_t i = 0; i < node.attributeCount; ++i) {
        const transport_node_t& attribute = node.attributes[i];
        if (attribute.name == nullptr) return false;
        out.attributes.push_back({attribute.name, attribute.value != nullptr ? attribute.value : ""});
    }
    out.children.resize(node.childCount);
    for (uint32_t i = 0; i < node.childCount; ++i)
        if (!ToElement(node.children[i], depth + 1, out.children[i])) return false;
    return true;
}

}  // namespace

ResponseSet::ResponseSet(const std::vector<const ulvowire::Document*>& documents)
    : documents_(documents.size())
{
    for (size_t i = 0; i < documents.size(); ++i) {
        const ulvowire::Document& document = *documents[i];
        cmdspec_t& spec = documents_[i];
        std::memset(&spec, 0, sizeof spec);
        CopyText(spec.service, document.service);
        CopyText(spec.operation, document.operation);
        spec.params = Nodes(document.params);
        spec.paramCount = static_cast<uint32_t>(document.params.size());
        // The first binding of a prefix wins across all documents of the set; a later one with the
        // same prefix is dropped, even if its URI differs.
        for (const ulvowire::Binding& binding : document.bindings) {
            bool known = false;
            for (const ulvowire::Binding& held : bindings_) known = known || held.prefix == binding.prefix;
            if (!known) bindings_.push_back(binding);
        }
    }
    data_.resize(documents.size());
}

bool ResponseSet::FitsRecord(const ulvowire::Document& document)
{
    return document.service.size() < QMORLET_TEXT_SIZE && document.operation.size() < QMORLET_TEXT_SIZE &&
           document.params.size() <= UINT32_MAX;
}

// The deque leaves its strings in place as it grows, so pointers given out earlier stay valid,
// including those into short texts stored inside the string object.
char* ResponseSet::Text(const std::string& text)
{
    texts_.push_back(text);
    return texts_.back().data();
}

// Fill comes back here for the children while `nodes` is still in use; appending to the deque does
// not move the arrays it already holds.
transport_node_t* ResponseSet::Nodes(const std::vector<ulvowire::Element>& elements)
{
    if (elements.empty()) return nullptr;
    nodeArrays_.emplace_back(elements.size());
    std::vector<transport_node_t>& nodes = nodeArrays_.back();
    for (size_t i = 0; i < elements.size(); ++i) Fill(nodes[i], elements[i]);
    return nodes.data();
}

void ResponseSet::Fill(transport_node_t& node, const ulvowire::Element& element)
{
    node = transport_node_t{};
    node.name = Text(element.name);
    node.value = Text(element.value);
    node.children = Nodes(element.children);
    node.childCount = static_cast<uint32_t>(element.children.size());
    node.attributeCount = static_cast<uint32_t>(element.attributes.size());
    if (element.attributes.empty()) {
        node.attributes = noAttributes_;
        return;
    }
    nodeArrays_.emplace_back(element.attributes.size());
    std::vector<transport_node_t>& attributes = nodeArrays_.back();
    for (size_t i = 0; i < element.attributes.size(); ++i) {
        attributes[i].name = Text(element.attributes[i].name);
        attributes[i].value = Text(element.attributes[i].value);
    }
    node.attributes = attributes.data();
}

// Moving the unique_ptr does not move the bytes, so the pointer stored in the record stays right.
void ResponseSet::AttachData(size_t index, std::unique_ptr<unsigned char[]> data, uint32_t size)
{
    documents_[index].appData = data.get();
    documents_[index].appDataSize = size;
    data_[index] = std::move(data);
}

// std::less orders unrelated pointers too, which plain < does not promise. With two records, the
// addresses of both match and the one past them does not.
bool ResponseSet::Holds(const cmdspec_t* document) const
{
    std::less<const cmdspec_t*> before;
    return !documents_.empty() && !before(document, documents_.data()) &&
           before(document, documents_.data() + documents_.size());
}

cmdspec_t* Register(std::unique_ptr<ResponseSet> set)
{
    cmdspec_t* documents = set->Documents();
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().emplace(documents, std::move(set));
    return documents;
}

// The set is moved out under the lock but destroyed after it, so freeing a large tree does not
// hold up other threads.
void Release(const cmdspec_t* documents)
{
    std::unique_ptr<ResponseSet> released;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        auto found = Registry().find(documents);
        if (found == Registry().end()) return;
        released = std::move(found->second);
        Registry().erase(found);
    }
}

// The document may be any record of an array, not just the first, so a key lookup is not enough.
// The bindings are returned as a copy because the set may be released once the lock is gone.
std::vector<ulvowire::Binding> BindingsOf(const cmdspec_t* document)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (const auto& [documents, set] : Registry())
        if (set->Holds(document)) return set->Bindings();
    return {};
}

int ToDocument(const cmdspec_t& spec, std::string_view root, const TransportNamespace* namespaces,
               uint32_t namespaceCount, ulvowire::Document& out)
{
    out = ulvowire::Document{};
    if (!Terminated(spec.service, sizeof spec.service) || !Terminated(spec.operation, sizeof spec.operation))
        return QMORLET_E_PARAMETER;
    if ((spec.paramCount > 0 && spec.params == nullptr) || (namespaceCount > 0 && namespaces == nullptr))
        return QMORLET_E_PARAMETER;
    out.root = std::string(root);
    out.service = spec.service;
    out.operation = spec.operation;
    for (uint32_t i = 0; i < namespaceCount; ++i) {
        if (namespaces[i].prefix == nullptr || namespaces[i].uri == nullptr) return QMORLET_E_PARAMETER;
        out.bindings.push_back({namespaces[i].prefix, namespaces[i].uri});
    }
    out.params.resize(spec.paramCount);
    for (uint32_t i = 0; i < spec.paramCount; ++i)
        if (!ToElement(spec.params[i], 1, out.params[i])) return QMORLET_E_PARAMETER;
    return QMORLET_OK;
}

}  // namespace transport
