// The engine under both interfaces of the XML document library: safe
// parsing, XPath selection, tree edits that never free a node a handle may
// still point to, and saving.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outside/xmlpxd/qunbclxmlpxd.h"

namespace xmlpxd {

// One parsed or new document. Nodes taken out of the tree are parked here
// instead of freed, because handles may still point to them; they go with
// the document.
class DocumentCore {
public:
    explicit DocumentCore(xmlDocPtr doc) : doc_(doc) {}
    ~DocumentCore() { Close(); }
    DocumentCore(const DocumentCore&) = delete;
    DocumentCore& operator=(const DocumentCore&) = delete;

    xmlDocPtr Doc() const { return doc_; }
    bool IsOpen() const { return doc_ != nullptr; }
    // Takes the node out of its tree and keeps it until Close.
    void Detach(xmlNodePtr node);
    // Keeps a node that belongs to no tree yet (a copy) until Close.
    void Keep(xmlNodePtr node) { parked_.push_back(node); }
    void Close();

private:
    xmlDocPtr doc_;
    std::vector<xmlNodePtr> parked_;
};

// ---- parsing ----
// Parses text from outside. On failure returns null and sets `error`.
xmlDocPtr ParseOutsideXml(const char* data, size_t size, int* error);
xmlDocPtr ParseOutsideFile(const char* path, int* error);

// ---- selection ----
struct NamespaceBinding {
    std::string prefix;
    std::string uri;
};
// Parses `xmlns:p="uri" xmlns:q='uri'`; false when the text is not of that form.
bool ParseNamespaceDeclarations(const char* text, std::vector<NamespaceBinding>& out);
// Evaluates `expression` with `context` (document node or element) and
// stores the selected elements, attributes and text nodes in document order.
int SelectNodeList(xmlDocPtr doc, xmlNodePtr context, const char* expression,
                   const std::vector<NamespaceBinding>& extraNamespaces, std::vector<xmlNodePtr>& out);

// ---- texts ----
// True when `text` is UTF-8 made only of characters that XML allows.
bool IsXmlText(const char* text);
bool IsQualifiedName(const char* name);
// Copies `text` into the caller's buffer under the interface's rules and
// returns its full length.
size_t CopyOut(std::string_view text, char* buffer, size_t capacity, int* error);
// The value of a node (element text content, attribute value, text).
std::string NodeValue(xmlNodePtr node);
// The qualified name of an element or attribute.
std::string QualifiedName(xmlNodePtr node);
bool IsElement(xmlNodePtr node);
bool IsAttribute(xmlNodePtr node);

// ---- edits ----
// A new element appended to `parent` (see CreateElement in the public header).
int AppendNewElement(xmlNodePtr parent, const char* qualifiedName, const char* namespaceUri, const char* text,
                     xmlNodePtr* created);
// Replaces the element's children by `text` (null or empty: none).
int ReplaceContent(DocumentCore& core, xmlNodePtr element, const char* text);
int SetAttributeValue(xmlNodePtr element, const char* name, const char* text);
int SetAttributeNodeValue(xmlNodePtr attribute, const char* text);
// Takes an element or attribute out of its document (not the root element).
int RemoveFromDocument(DocumentCore& core, xmlNodePtr node);

// ---- saving ----
// Serialises and writes the document atomically; 0 or XD_FILE_ERROR.
int SaveDocument(xmlDocPtr doc, const char* path, bool format);

// Runs `body`, turning an escaping exception into a result code: nothing is
// thrown across the library's boundary.
template <class Body>
int Guarded(Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        return XD_NO_MEMORY;
    } catch (...) {
        return XD_FAILED;
    }
}

}  // namespace xmlpxd
