// The element interface: documents and node handles that the caller
// releases one by one. A node handle shares ownership of its document's
// core, so a handle released after its document finds the core closed
// instead of freed memory.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "outside/xmlpxd/xml_engine.h"
#include "platform/export.h"

using xmlpxd::DocumentCore;
using xmlpxd::Guarded;

namespace {

constexpr uint32_t kDocumentMagic = 0x58444f43;  // "XDOC"
constexpr uint32_t kNodeMagic = 0x58444e44;      // "XDND"

}  // namespace

struct XdDocument {
    uint32_t magic = kDocumentMagic;
    std::shared_ptr<DocumentCore> core;
};

struct XdNode {
    uint32_t magic = kNodeMagic;
    std::shared_ptr<DocumentCore> core;
    xmlNodePtr node = nullptr;
};

namespace {

void SetError(int* error, int code)
{
    if (error != nullptr) *error = code;
}

int CheckDocument(PXDDOC document)
{
    if (document == nullptr || document->magic != kDocumentMagic) return XD_BAD_PARAMETER;
    return document->core && document->core->IsOpen() ? XD_OK : XD_DOCUMENT_CLOSED;
}

int CheckNode(PNODE node)
{
    if (node == nullptr || node->magic != kNodeMagic || node->node == nullptr) return XD_BAD_PARAMETER;
    return node->core && node->core->IsOpen() ? XD_OK : XD_DOCUMENT_CLOSED;
}

int CheckElement(PNODE node)
{
    int code = CheckNode(node);
    if (code == XD_OK && !xmlpxd::IsElement(node->node)) return XD_BAD_PARAMETER;
    return code;
}

PNODE NewHandle(const std::shared_ptr<DocumentCore>& core, xmlNodePtr node)
{
    auto* handle = new (std::nothrow) XdNode;
    if (handle == nullptr) return nullptr;
    handle->core = core;
    handle->node = node;
    return handle;
}

void ReleaseHandle(PNODE handle)
{
    handle->magic = 0;
    delete handle;
}

PXDDOC NewDocumentHandle(xmlDocPtr doc, int* error)
{
    auto* handle = new (std::nothrow) XdDocument;
    if (handle == nullptr) {
        xmlFreeDoc(doc);
        SetError(error, XD_NO_MEMORY);
        return nullptr;
    }
    try {
        handle->core = std::make_shared<DocumentCore>(doc);
    } catch (...) {
        delete handle;
        xmlFreeDoc(doc);
        SetError(error, XD_NO_MEMORY);
        return nullptr;
    }
    SetError(error, XD_OK);
    return handle;
}

// Hands out handles for the first `capacity` nodes; all or nothing.
int HandOut(const std::shared_ptr<DocumentCore>& core, const std::vector<xmlNodePtr>& nodes, PNODE* array,
            unsigned int capacity, unsigned int* stored)
{
    *stored = 0;
    size_t limit = nodes.size() < capacity ? nodes.size() : capacity;
    for (size_t i = 0; i < limit; ++i) {
        array[i] = NewHandle(core, nodes[i]);
        if (array[i] == nullptr) {
            for (size_t j = 0; j < i; ++j) {
                ReleaseHandle(array[j]);
                array[j] = nullptr;
            }
            return XD_NO_MEMORY;
        }
    }
    *stored = static_cast<unsigned int>(limit);
    return XD_OK;
}

// The list functions: the number of nodes, and handles for those that fit.
unsigned int ListNodes(const std::shared_ptr<DocumentCore>& core, const std::vector<xmlNodePtr>& nodes,
                       PNODE* array, unsigned int capacity, unsigned int* written, int* error)
{
    unsigned int stored = 0;
    int code = array != nullptr ? HandOut(core, nodes, array, capacity, &stored) : XD_OK;
    if (written != nullptr) *written = stored;
    SetError(error, code);
    return code == XD_OK ? static_cast<unsigned int>(nodes.size()) : 0;
}

int Select(const std::shared_ptr<DocumentCore>& core, xmlNodePtr context, const char* expression, PNODE* nodes,
           unsigned int capacity, unsigned int* count)
{
    std::vector<xmlNodePtr> selected;
    int code = xmlpxd::SelectNodeList(core->Doc(), context, expression, {}, selected);
    if (code != XD_OK) return code;
    if (selected.empty()) return XD_NOT_FOUND;
    if (nodes == nullptr) {
        *count = static_cast<unsigned int>(selected.size());
        return XD_OK;
    }
    return HandOut(core, selected, nodes, capacity, count);
}

enum class Accepts { AnyNode, ElementOrAttribute, Attribute };

// The text functions: one text of the node, copied out under the
// interface's buffer rules.
size_t ReadText(PNODE node, Accepts accepts, std::string (*text)(xmlNodePtr), char* buffer, size_t capacity,
                int* error)
{
    size_t length = 0;
    int code = Guarded([&] {
        int check = CheckNode(node);
        if (check != XD_OK) return check;
        bool isAttribute = xmlpxd::IsAttribute(node->node);
        if ((accepts == Accepts::Attribute && !isAttribute) ||
            (accepts == Accepts::ElementOrAttribute && !isAttribute && !xmlpxd::IsElement(node->node)))
            return XD_BAD_PARAMETER;
        int copyError = XD_OK;
        length = xmlpxd::CopyOut(text(node->node), buffer, capacity, &copyError);
        return copyError;
    });
    SetError(error, code);
    return length;
}

}  // namespace

TVL_C_EXPORT PXDDOC CreateDocByBin(const void* xml, size_t size, int /*reserved*/, int* error)
{
    PXDDOC result = nullptr;
    int code = Guarded([&] {
        int parseError = XD_OK;
        xmlDocPtr doc = xmlpxd::ParseOutsideXml(static_cast<const char*>(xml), size, &parseError);
        if (doc == nullptr) return parseError;
        result = NewDocumentHandle(doc, &parseError);
        return parseError;
    });
    SetError(error, code);
    return result;
}

TVL_C_EXPORT PXDDOC CreateDocByFile(const char* path, int* error)
{
    PXDDOC result = nullptr;
    int code = Guarded([&] {
        int parseError = XD_OK;
        xmlDocPtr doc = xmlpxd::ParseOutsideFile(path, &parseError);
        if (doc == nullptr) return parseError;
        result = NewDocumentHandle(doc, &parseError);
        return parseError;
    });
    SetError(error, code);
    return result;
}

TVL_C_EXPORT PXDDOC CreateNewDoc(const char* rootName, int /*reserved1*/, int /*reserved2*/, int* error)
{
    PXDDOC result = nullptr;
    int code = Guarded([&] {
        if (!xmlpxd::IsQualifiedName(rootName) || std::string(rootName).find(':') != std::string::npos)
            return XD_BAD_PARAMETER;
        xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
        if (doc == nullptr) return XD_NO_MEMORY;
        xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST rootName, nullptr);
        if (root == nullptr) {
            xmlFreeDoc(doc);
            return XD_NO_MEMORY;
        }
        xmlDocSetRootElement(doc, root);
        int handleError = XD_OK;
        result = NewDocumentHandle(doc, &handleError);
        return handleError;
    });
    SetError(error, code);
    return result;
}

TVL_C_EXPORT int DeleteDoc(PXDDOC document)
{
    if (document == nullptr || document->magic != kDocumentMagic) return XD_BAD_PARAMETER;
    if (document->core) document->core->Close();
    document->magic = 0;
    delete document;
    return XD_OK;
}

TVL_C_EXPORT int Save(PXDDOC document, const char* path)
{
    return Guarded([&] {
        int code = CheckDocument(document);
        if (code != XD_OK) return code;
        return xmlpxd::SaveDocument(document->core->Doc(), path, true);
    });
}

TVL_C_EXPORT int DeleteNode(PNODE node)
{
    if (node == nullptr || node->magic != kNodeMagic) return XD_BAD_PARAMETER;
    ReleaseHandle(node);
    return XD_OK;
}

TVL_C_EXPORT PNODE GetDocumentElement(PXDDOC document, int* error)
{
    PNODE result = nullptr;
    int code = Guarded([&] {
        int check = CheckDocument(document);
        if (check != XD_OK) return check;
        xmlNodePtr root = xmlDocGetRootElement(document->core->Doc());
        if (root == nullptr) return XD_NOT_FOUND;
        result = NewHandle(document->core, root);
        return result != nullptr ? XD_OK : XD_NO_MEMORY;
    });
    SetError(error, code);
    return result;
}

TVL_C_EXPORT PNODE CreateElementWithValue(PNODE parent, const char* qualifiedName, const char* text,
                                          const char* namespaceUri, int /*reserved*/, int* error)
{
    PNODE result = nullptr;
    int code = Guarded([&] {
        int check = CheckElement(parent);
        if (check != XD_OK) return check;
        xmlNodePtr created = nullptr;
        check = xmlpxd::AppendNewElement(parent->node, qualifiedName, namespaceUri, text, &created);
        if (check != XD_OK) return check;
        result = NewHandle(parent->core, created);
        return result != nullptr ? XD_OK : XD_NO_MEMORY;
    });
    SetError(error, code);
    return result;
}

TVL_C_EXPORT PNODE CreateElement(PNODE parent, const char* qualifiedName, const char* namespaceUri, int* error)
{
    return CreateElementWithValue(parent, qualifiedName, nullptr, namespaceUri, 0, error);
}

TVL_C_EXPORT unsigned int GetAllChildElements(PNODE element, PNODE* nodes, unsigned int capacity,
                                              unsigned int* written, int* error)
{
    if (written != nullptr) *written = 0;
    unsigned int result = 0;
    int code = Guarded([&] {
        int check = CheckElement(element);
        if (check != XD_OK) return check;
        std::vector<xmlNodePtr> children;
        for (xmlNodePtr child = element->node->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) children.push_back(child);
        }
        int listError = XD_OK;
        result = ListNodes(element->core, children, nodes, capacity, written, &listError);
        return listError;
    });
    SetError(error, code);
    return result;
}

TVL_C_EXPORT unsigned int GetAttributes(PNODE element, PNODE* nodes, unsigned int capacity, unsigned int* written,
                                        int* error)
{
    if (written != nullptr) *written = 0;
    unsigned int result = 0;
    int code = Guarded([&] {
        int check = CheckElement(element);
        if (check != XD_OK) return check;
        std::vector<xmlNodePtr> attributes;
        for (xmlAttrPtr attr = element->node->properties; attr != nullptr; attr = attr->next)
            attributes.push_back(reinterpret_cast<xmlNodePtr>(attr));
        int listError = XD_OK;
        result = ListNodes(element->core, attributes, nodes, capacity, written, &listError);
        return listError;
    });
    SetError(error, code);
    return result;
}

TVL_C_EXPORT PNODE CloneElement(PNODE element, int deep, int* error)
{
    PNODE result = nullptr;
    int code = Guarded([&] {
        int check = CheckElement(element);
        if (check != XD_OK) return check;
        DocumentCore& core = *element->core;
        // 1: the element with all its content; 2: with its attributes only.
        xmlNodePtr copy = xmlDocCopyNode(element->node, core.Doc(), deep != 0 ? 1 : 2);
        if (copy == nullptr) return XD_NO_MEMORY;
        try {
            core.Keep(copy);
        } catch (...) {
            xmlFreeNode(copy);
            throw;
        }
        result = NewHandle(element->core, copy);
        return result != nullptr ? XD_OK : XD_NO_MEMORY;
    });
    SetError(error, code);
    return result;
}

TVL_C_EXPORT PNODE AppendChild(PNODE parent, PNODE child, int* error)
{
    PNODE result = nullptr;
    int code = Guarded([&] {
        int check = CheckElement(parent);
        if (check == XD_OK) check = CheckElement(child);
        if (check != XD_OK) return check;
        if (parent->core != child->core) return XD_BAD_PARAMETER;
        xmlNodePtr target = parent->node;
        xmlNodePtr moved = child->node;
        if (moved->parent != nullptr && moved->parent->type == XML_DOCUMENT_NODE) return XD_BAD_PARAMETER;
        for (xmlNodePtr up = target; up != nullptr; up = up->parent) {
            if (up == moved) return XD_BAD_PARAMETER;  // would make a cycle
        }
        result = NewHandle(child->core, moved);
        if (result == nullptr) return XD_NO_MEMORY;
        xmlUnlinkNode(moved);
        xmlAddChild(target, moved);
        // A node moved away from the declarations it used gets them back.
        // Redundant declarations stay: dropping them would free namespace
        // records that nodes taken out earlier may still point to.
        xmlDOMWrapReconcileNamespaces(nullptr, moved, 0);
        return XD_OK;
    });
    SetError(error, code);
    return result;
}

TVL_C_EXPORT int RemoveElement(PNODE element)
{
    return Guarded([&] {
        int check = CheckElement(element);
        if (check != XD_OK) return check;
        return xmlpxd::RemoveFromDocument(*element->core, element->node);
    });
}

TVL_C_EXPORT size_t GetElementName(PNODE node, char* buffer, size_t capacity, int* error)
{
    return ReadText(node, Accepts::ElementOrAttribute, xmlpxd::QualifiedName, buffer, capacity, error);
}

TVL_C_EXPORT size_t GetElementValue(PNODE node, char* buffer, size_t capacity, int* error)
{
    return ReadText(node, Accepts::AnyNode, xmlpxd::NodeValue, buffer, capacity, error);
}

TVL_C_EXPORT size_t GetAttributeName(PNODE attribute, char* buffer, size_t capacity, int* error)
{
    return ReadText(attribute, Accepts::Attribute, xmlpxd::QualifiedName, buffer, capacity, error);
}

TVL_C_EXPORT size_t GetAttributeValue(PNODE attribute, char* buffer, size_t capacity, int* error)
{
    return ReadText(attribute, Accepts::Attribute, xmlpxd::NodeValue, buffer, capacity, error);
}

TVL_C_EXPORT int SetElementValue(PNODE element, const char* text, int /*flag*/)
{
    return Guarded([&] {
        int check = CheckElement(element);
        if (check != XD_OK) return check;
        if (text == nullptr) return XD_BAD_PARAMETER;
        return xmlpxd::ReplaceContent(*element->core, element->node, text);
    });
}

TVL_C_EXPORT int PutAttributeValue(PNODE attribute, const char* text)
{
    return Guarded([&] {
        int check = CheckNode(attribute);
        if (check != XD_OK) return check;
        return xmlpxd::SetAttributeNodeValue(attribute->node, text);
    });
}

TVL_C_EXPORT int SetAttribute(PNODE element, const char* name, const char* text)
{
    return Guarded([&] {
        int check = CheckElement(element);
        if (check != XD_OK) return check;
        return xmlpxd::SetAttributeValue(element->node, name, text);
    });
}

TVL_C_EXPORT int SelectNodes(PXDDOC document, const char* expression, PNODE* nodes, unsigned int capacity,
                             unsigned int* count)
{
    if (count == nullptr) return XD_BAD_PARAMETER;
    *count = 0;
    return Guarded([&] {
        int check = CheckDocument(document);
        if (check != XD_OK) return check;
        const auto& core = document->core;
        return Select(core, reinterpret_cast<xmlNodePtr>(core->Doc()), expression, nodes, capacity, count);
    });
}

TVL_C_EXPORT int SelectNodesInElement(PNODE element, const char* expression, PNODE* nodes, unsigned int capacity,
                                      unsigned int* count)
{
    if (count == nullptr) return XD_BAD_PARAMETER;
    *count = 0;
    return Guarded([&] {
        int check = CheckElement(element);
        if (check != XD_OK) return check;
        return Select(element->core, element->node, expression, nodes, capacity, count);
    });
}

// ---- present for bindings only ----

TVL_C_EXPORT int GetXMLandAppDataBin(PXDDOC, void*, size_t, size_t* size)
{
    if (size != nullptr) *size = 0;
    return XD_NOT_SUPPORTED;
}

TVL_C_EXPORT int GetAppData(PXDDOC, void*, size_t, size_t* size)
{
    if (size != nullptr) *size = 0;
    return XD_NOT_SUPPORTED;
}

TVL_C_EXPORT int SetAppData(PXDDOC, const void*, size_t)
{
    return XD_NOT_SUPPORTED;
}

TVL_C_EXPORT unsigned int GetElementsByElementName(PNODE, const char*, PNODE*, unsigned int, unsigned int* written,
                                                   int* error)
{
    if (written != nullptr) *written = 0;
    SetError(error, XD_NOT_SUPPORTED);
    return 0;
}

TVL_C_EXPORT PNODE GetFirstChild(PNODE, int* error)
{
    SetError(error, XD_NOT_SUPPORTED);
    return nullptr;
}

TVL_C_EXPORT PNODE GetNextSibling(PNODE, int* error)
{
    SetError(error, XD_NOT_SUPPORTED);
    return nullptr;
}

TVL_C_EXPORT PNODE GetParentNode(PNODE, int* error)
{
    SetError(error, XD_NOT_SUPPORTED);
    return nullptr;
}

TVL_C_EXPORT int ReplaceChild(PNODE, PNODE, PNODE)
{
    return XD_NOT_SUPPORTED;
}

TVL_C_EXPORT size_t GetElementText(PNODE, char* buffer, size_t capacity, int* error)
{
    if (buffer != nullptr && capacity > 0) *buffer = '\0';
    SetError(error, XD_NOT_SUPPORTED);
    return 0;
}

TVL_C_EXPORT int NodeHasCData(PNODE, int* error)
{
    SetError(error, XD_NOT_SUPPORTED);
    return 0;
}

TVL_C_EXPORT int RemoveAttribute(PNODE, const char*)
{
    return XD_NOT_SUPPORTED;
}
