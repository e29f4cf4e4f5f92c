#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "outside/xmlpxd/xml_engine.h"

namespace xmlpxd {

namespace {

void Quiet(void*, xmlErrorPtr) {}

// A thread's context for its questions, made once: making one registers
// every XPath function anew, and reading one media's files asks hundreds of
// questions. Each question gets it as a new one would be: on its document,
// with only the namespaces it registers, at its first position.
class ThreadXPathContext {
public:
    ThreadXPathContext() = default;
    ThreadXPathContext(const ThreadXPathContext&) = delete;
    ThreadXPathContext& operator=(const ThreadXPathContext&) = delete;
    ~ThreadXPathContext()
    {
        if (context_ != nullptr) xmlXPathFreeContext(context_);
    }

    xmlXPathContextPtr For(xmlDocPtr doc)
    {
        if (context_ == nullptr) context_ = xmlXPathNewContext(doc);
        if (context_ == nullptr) return nullptr;
        xmlXPathRegisteredNsCleanup(context_);
        context_->doc = doc;
        context_->node = nullptr;
        context_->namespaces = nullptr;
        context_->nsNr = 0;
        context_->contextSize = -1;
        context_->proximityPosition = -1;
        context_->opCount = 0;
        context_->depth = 0;
        context_->error = Quiet;
        xmlResetError(&context_->lastError);
        return context_;
    }

private:
    xmlXPathContextPtr context_ = nullptr;
};

xmlXPathContextPtr ContextFor(xmlDocPtr doc)
{
    thread_local ThreadXPathContext context;
    return context.For(doc);
}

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

// Elements of one local name in one namespace, whatever prefix a file
// gives that namespace: "*[local-name()='n' and namespace-uri()='u']" among
// the context's children, or after "//" anywhere in the document. The media
// files are searched this way for nearly every value, and XPath compiles
// and interprets the expression again on each call; these are walked
// directly instead, giving the same nodes in the same order.
struct NameInNamespace {
    bool anywhere = false;
    std::string_view localName;
    std::string_view uri;
};

bool TakePrefix(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The text up to the next quote, which stays in `text`.
bool TakeQuoted(std::string_view& text, std::string_view& out)
{
    const size_t end = text.find('\'');
    if (end == std::string_view::npos) return false;
    out = text.substr(0, end);
    text.remove_prefix(end);
    return true;
}

std::optional<NameInNamespace> NameInNamespaceShape(std::string_view text)
{
    NameInNamespace shape;
    shape.anywhere = TakePrefix(text, "//");
    if (!TakePrefix(text, "*[local-name()='") || !TakeQuoted(text, shape.localName) ||
        !TakePrefix(text, "' and namespace-uri()='") || !TakeQuoted(text, shape.uri) || text != "']")
        return std::nullopt;
    if (shape.localName.empty() || shape.uri.empty()) return std::nullopt;
    return shape;
}

bool IsPlainName(std::string_view text)
{
    const auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    const auto isName = [&](char c) { return isStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    return !text.empty() && isStart(text.front()) && std::all_of(text.begin(), text.end(), isName);
}

// "//name" with a plain ASCII name: the elements of that name in no
// namespace, anywhere in the document (an empty uri stands for none).
std::optional<NameInNamespace> AnywhereNoNamespaceShape(std::string_view text)
{
    if (!TakePrefix(text, "//") || !IsPlainName(text)) return std::nullopt;
    NameInNamespace shape;
    shape.anywhere = true;
    shape.localName = text;
    return shape;
}

bool IsNamed(xmlNodePtr node, const NameInNamespace& shape)
{
    if (node->type != XML_ELEMENT_NODE || shape.localName != reinterpret_cast<const char*>(node->name)) return false;
    if (shape.uri.empty()) return node->ns == nullptr;
    return node->ns != nullptr && node->ns->href != nullptr &&
           shape.uri == reinterpret_cast<const char*>(node->ns->href);
}

// Every element below `top` in document order, without recursion: a deep
// document from outside must not run the stack out.
void CollectNamedDescendants(xmlNodePtr top, const NameInNamespace& shape, std::vector<xmlNodePtr>& out)
{
    xmlNodePtr node = top->children;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            if (IsNamed(node, shape)) out.push_back(node);
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node->next == nullptr) {
            node = node->parent;
            if (node == nullptr || node == top) return;
        }
        node = node->next;
    }
}

void CollectNamed(xmlDocPtr doc, xmlNodePtr context, const NameInNamespace& shape, std::vector<xmlNodePtr>& out)
{
    if (shape.anywhere) {
        CollectNamedDescendants(reinterpret_cast<xmlNodePtr>(doc), shape, out);
        return;
    }
    for (xmlNodePtr child = context->children; child != nullptr; child = child->next) {
        if (IsNamed(child, shape)) out.push_back(child);
    }
}

// "a/b/c", or "/a/b/c" from the document, of plain ASCII names, perhaps
// ending in "@name": each step the children of that name in no namespace,
// the last perhaps their attribute of that name in no namespace. The media
// files' readers ask for nearly every value this way, and the answer is a
// walk of the children, in document order, as XPath gives it.
struct ChildPath {
    bool fromDocument = false;
    std::vector<std::string_view> steps;
    std::string_view attribute;  // empty: the last step's elements
};

std::optional<ChildPath> ChildPathShape(std::string_view text)
{
    ChildPath path;
    path.fromDocument = TakePrefix(text, "/");
    while (true) {
        const size_t end = text.find('/');
        std::string_view step = text.substr(0, end);
        if (TakePrefix(step, "@")) {
            if (end != std::string_view::npos || !IsPlainName(step)) return std::nullopt;
            path.attribute = step;
            return path;
        }
        if (!IsPlainName(step)) return std::nullopt;
        path.steps.push_back(step);
        if (end == std::string_view::npos) return path;
        text.remove_prefix(end + 1);
    }
}

void CollectChildPath(xmlDocPtr doc, xmlNodePtr context, const ChildPath& path, std::vector<xmlNodePtr>& out)
{
    std::vector<xmlNodePtr> level{path.fromDocument ? reinterpret_cast<xmlNodePtr>(doc) : context};
    std::vector<xmlNodePtr> next;
    for (const std::string_view step : path.steps) {
        next.clear();
        const NameInNamespace shape{false, step, {}};
        for (xmlNodePtr parent : level) CollectNamed(doc, parent, shape, next);
        level.swap(next);
        if (level.empty()) break;
    }
    if (!path.attribute.empty()) {
        next.clear();
        for (xmlNodePtr element : level) {
            if (element->type != XML_ELEMENT_NODE) continue;
            for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
                if (attribute->ns == nullptr && path.attribute == reinterpret_cast<const char*>(attribute->name)) {
                    next.push_back(reinterpret_cast<xmlNodePtr>(attribute));
                    break;
                }
            }
        }
        level.swap(next);
    }
    out = std::move(level);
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
    std::optional<NameInNamespace> shape = NameInNamespaceShape(expression);
    if (!shape) shape = AnywhereNoNamespaceShape(expression);
    if (shape) {
        CollectNamed(doc, context, *shape, out);
        return XD_OK;
    }
    if (const std::optional<ChildPath> path = ChildPathShape(expression)) {
        CollectChildPath(doc, context, *path, out);
        return XD_OK;
    }
    xmlXPathContextPtr xpath = ContextFor(doc);
    if (xpath == nullptr) return XD_NO_MEMORY;

    if (xmlNodePtr scope = ScopeElement(doc, context); scope != nullptr) {
        NamespaceList inScope(scope);
        for (xmlNsPtr* ns = inScope.list; ns != nullptr && *ns != nullptr; ++ns) {
            if ((*ns)->prefix == nullptr) continue;  // XPath 1.0 has no default namespace
            if (xmlXPathRegisterNs(xpath, (*ns)->prefix, (*ns)->href) != 0) return XD_NO_MEMORY;
        }
    }
    for (const auto& binding : extraNamespaces) {
        if (xmlXPathRegisterNs(xpath, BAD_CAST binding.prefix.c_str(), BAD_CAST binding.uri.c_str()) != 0)
            return XD_NO_MEMORY;
    }

    XPathResult result;
    result.object = xmlXPathNodeEval(context, BAD_CAST expression, xpath);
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
