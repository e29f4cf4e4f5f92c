// Changes to a document. No node is freed while its document lives: a
// handle may still point to it. Texts are stored as character data (never
// parsed for entity references) and escaped when the document is written.
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>

#include "outside/xmlpxd/xml_engine.h"

namespace xmlpxd {

namespace {

struct QName {
    std::string prefix;  // empty: none
    std::string local;
};

QName SplitName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    if (colon == nullptr) return {{}, name};
    return {std::string(name, colon), colon + 1};
}

const xmlChar* PrefixOrNull(const QName& name)
{
    return name.prefix.empty() ? nullptr : BAD_CAST name.prefix.c_str();
}

bool IsNamespaceDeclarationName(const QName& name)
{
    return name.prefix == "xmlns" || (name.prefix.empty() && name.local == "xmlns");
}

// A declaration `xmlns=""` undeclares the default namespace.
xmlNsPtr Usable(xmlNsPtr ns)
{
    return ns != nullptr && ns->href != nullptr && ns->href[0] != '\0' ? ns : nullptr;
}

}  // namespace

void DocumentCore::Detach(xmlNodePtr node)
{
    parked_.reserve(parked_.size() + 1);
    xmlUnlinkNode(node);
    parked_.push_back(node);
}

void DocumentCore::Close()
{
    if (doc_ == nullptr) return;
    // A parked node that went back into a tree is freed with that tree; only
    // the tops of subtrees still outside every tree are freed here.
    std::sort(parked_.begin(), parked_.end());
    parked_.erase(std::unique(parked_.begin(), parked_.end()), parked_.end());
    for (xmlNodePtr node : parked_) {
        if (node->parent == nullptr) xmlFreeNode(node);
    }
    parked_.clear();
    xmlFreeDoc(doc_);
    doc_ = nullptr;
}

int AppendNewElement(xmlNodePtr parent, const char* qualifiedName, const char* namespaceUri, const char* text,
                     xmlNodePtr* created)
{
    *created = nullptr;
    if (!IsElement(parent) || !IsQualifiedName(qualifiedName)) return XD_BAD_PARAMETER;
    if (text != nullptr && !IsXmlText(text)) return XD_BAD_PARAMETER;
    bool withUri = namespaceUri != nullptr && *namespaceUri != '\0';
    if (withUri && !IsXmlText(namespaceUri)) return XD_BAD_PARAMETER;
    QName name = SplitName(qualifiedName);
    if (name.prefix == "xmlns") return XD_BAD_PARAMETER;

    xmlDocPtr doc = parent->doc;
    xmlNsPtr inScope = Usable(xmlSearchNs(doc, parent, PrefixOrNull(name)));
    if (!withUri && !name.prefix.empty() && inScope == nullptr) return XD_BAD_PARAMETER;

    xmlNodePtr element = xmlNewDocNode(doc, nullptr, BAD_CAST name.local.c_str(), nullptr);
    if (element == nullptr) return XD_NO_MEMORY;
    xmlNsPtr ns = inScope;
    if (withUri && (inScope == nullptr || !xmlStrEqual(inScope->href, BAD_CAST namespaceUri))) {
        ns = xmlNewNs(element, BAD_CAST namespaceUri, PrefixOrNull(name));
        if (ns == nullptr) {
            xmlFreeNode(element);
            return XD_NO_MEMORY;
        }
    }
    xmlSetNs(element, ns);
    if (text != nullptr && *text != '\0') {
        xmlNodePtr value = xmlNewDocText(doc, BAD_CAST text);
        if (value == nullptr || xmlAddChild(element, value) == nullptr) {
            if (value != nullptr) xmlFreeNode(value);
            xmlFreeNode(element);
            return XD_NO_MEMORY;
        }
    }
    if (xmlAddChild(parent, element) == nullptr) {
        xmlFreeNode(element);
        return XD_FAILED;
    }
    *created = element;
    return XD_OK;
}

int ReplaceContent(DocumentCore& core, xmlNodePtr element, const char* text)
{
    if (!IsElement(element)) return XD_BAD_PARAMETER;
    if (text != nullptr && !IsXmlText(text)) return XD_BAD_PARAMETER;
    xmlNodePtr value = nullptr;
    if (text != nullptr && *text != '\0') {
        value = xmlNewDocText(element->doc, BAD_CAST text);
        if (value == nullptr) return XD_NO_MEMORY;
    }
    while (element->children != nullptr) core.Detach(element->children);
    if (value != nullptr) xmlAddChild(element, value);
    return XD_OK;
}

int SetAttributeValue(xmlNodePtr element, const char* name, const char* text)
{
    if (!IsElement(element) || !IsQualifiedName(name) || !IsXmlText(text)) return XD_BAD_PARAMETER;
    QName qname = SplitName(name);
    if (IsNamespaceDeclarationName(qname)) return XD_BAD_PARAMETER;
    xmlNsPtr ns = nullptr;
    if (!qname.prefix.empty()) {
        // An attribute with an unbound prefix would make the file unreadable.
        ns = Usable(xmlSearchNs(element->doc, element, PrefixOrNull(qname)));
        if (ns == nullptr) return XD_BAD_PARAMETER;
    }
    return xmlSetNsProp(element, ns, BAD_CAST qname.local.c_str(), BAD_CAST text) != nullptr ? XD_OK
                                                                                              : XD_NO_MEMORY;
}

int SetAttributeNodeValue(xmlNodePtr attribute, const char* text)
{
    if (!IsAttribute(attribute) || !IsXmlText(text)) return XD_BAD_PARAMETER;
    if (attribute->parent == nullptr) return XD_NOT_FOUND;
    auto* attr = reinterpret_cast<xmlAttrPtr>(attribute);
    // Replaces the value of this very attribute node (no new node).
    xmlAttrPtr set = xmlSetNsProp(attribute->parent, attr->ns, attribute->name, BAD_CAST text);
    if (set == nullptr) return XD_NO_MEMORY;
    return set == attr ? XD_OK : XD_FAILED;
}

int RemoveFromDocument(DocumentCore& core, xmlNodePtr node)
{
    if (!IsElement(node) && !IsAttribute(node)) return XD_BAD_PARAMETER;
    if (node->parent == nullptr) return XD_NOT_FOUND;
    if (node->parent->type == XML_DOCUMENT_NODE) return XD_BAD_PARAMETER;  // the root element
    core.Detach(node);
    return XD_OK;
}

}  // namespace xmlpxd
