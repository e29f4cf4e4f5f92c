#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstring>

#include "outside/xmlpxd/xml_engine.h"

namespace xmlpxd {

namespace {

void Quiet(void*, xmlErrorPtr) {}

struct XPathContext {
    xmlXPathContextPtr context;
    explicit XPathContext(xmlDocPtr doc) : context(xmlXPathNewContext(doc)) {}
    ~XPathContext()
    {
        if (context != nullptr) xmlXPathFreeContext(context);
    }
};

struct XPathResult {
    xmlXPathObjectPtr object = nullptr;
    ~XPathResult()
    {
        if (object != nullptr) xmlXPathFreeObject(object);
    }
};

struct NamespaceList {
    xmlNsPtr* list;
    explicit NamespaceList(xmlNodePtr node) : list(xmlGetNsList(node->doc, node)) {}
    ~NamespaceList() { xmlFree(list); }
};

bool IsHandedOut(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return true;
    default:
        return false;
    }
}

// The element whose namespace declarations are in scope for the expression.
xmlNodePtr ScopeElement(xmlDocPtr doc, xmlNodePtr context)
{
    if (context->type == XML_DOCUMENT_NODE) return xmlDocGetRootElement(doc);
    if (context->type == XML_ATTRIBUTE_NODE) return context->parent;
    if (context->type != XML_ELEMENT_NODE) return context->parent;
    return context;
}

}  // namespace

bool ParseNamespaceDeclarations(const char* text, std::vector<NamespaceBinding>& out)
{
    out.clear();
    if (text == nullptr) return true;
    const char* p = text;
    auto skipBlanks = [&p] {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    };
    skipBlanks();
    while (*p != '\0') {
        if (std::strncmp(p, "xmlns:", 6) != 0) return false;
        p += 6;
        const char* prefixStart = p;
        while (*p != '\0' && *p != '=' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
        std::string prefix(prefixStart, p);
        skipBlanks();
        if (*p != '=') return false;
        ++p;
        skipBlanks();
        char quote = *p;
        if (quote != '"' && quote != '\'') return false;
        const char* uriStart = ++p;
        while (*p != '\0' && *p != quote) ++p;
        if (*p != quote) return false;
        std::string uri(uriStart, p);
        ++p;
        if (prefix.empty() || prefix.find(':') != std::string::npos || !IsQualifiedName(prefix.c_str()) ||
            uri.empty() || !IsXmlText(uri.c_str()))
            return false;
        out.push_back({std::move(prefix), std::move(uri)});
        if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
        skipBlanks();
    }
    return true;
}

int SelectNodeList(xmlDocPtr doc, xmlNodePtr context, const char* expression,
                   const std::vector<NamespaceBinding>& extraNamespaces, std::vector<xmlNodePtr>& out)
{
    out.clear();
    if (expression == nullptr || *expression == '\0' || !IsXmlText(expression)) return XD_BAD_PARAMETER;
    XPathContext xpath(doc);
    if (xpath.context == nullptr) return XD_NO_MEMORY;
    xpath.context->error = Quiet;

    if (xmlNodePtr scope = ScopeElement(doc, context); scope != nullptr) {
        NamespaceList inScope(scope);
        for (xmlNsPtr* ns = inScope.list; ns != nullptr && *ns != nullptr; ++ns) {
            if ((*ns)->prefix == nullptr) continue;  // XPath 1.0 has no default namespace
            if (xmlXPathRegisterNs(xpath.context, (*ns)->prefix, (*ns)->href) != 0) return XD_NO_MEMORY;
        }
    }
    for (const auto& binding : extraNamespaces) {
        if (xmlXPathRegisterNs(xpath.context, BAD_CAST binding.prefix.c_str(), BAD_CAST binding.uri.c_str()) != 0)
            return XD_NO_MEMORY;
    }

    XPathResult result;
    result.object = xmlXPathNodeEval(context, BAD_CAST expression, xpath.context);
    if (result.object == nullptr || result.object->type != XPATH_NODESET) return XD_BAD_PARAMETER;
    xmlNodeSetPtr set = result.object->nodesetval;
    if (set == nullptr || set->nodeNr == 0) return XD_OK;
    xmlXPathNodeSetSort(set);
    out.reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
        if (IsHandedOut(set->nodeTab[i])) out.push_back(set->nodeTab[i]);
    }
    return XD_OK;
}

}  // namespace xmlpxd
