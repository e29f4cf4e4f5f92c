// Scope guards for what the XML library hands out during one file
// operation: the document and the node lists of the parser's selections.
#pragma once

#include <cstddef>

#include "src/xmlpxd/CMediaFileParser.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"

namespace mediaxml {

// The document of a path; get() is null when it did not open (error() then
// tells the library's code, which may be 0 when it gave no document).
class OpenDocument {
public:
    OpenDocument(CXmlpxdWrapper& xmlpxd, const char* path) : m_xmlpxd(xmlpxd)
    {
        m_document = xmlpxd.CreateDocByFile(path, &m_error);
        if (m_error != 0 && m_document != nullptr) {
            xmlpxd.DeleteDoc(m_document);
            m_document = nullptr;
        }
    }
    // From a document's bytes in memory; fails as a file would that holds
    // them, an empty one too.
    OpenDocument(CXmlpxdWrapper& xmlpxd, const void* bytes, size_t size) : m_xmlpxd(xmlpxd)
    {
        if (size == 0) {
            m_error = XD_NOT_WELL_FORMED;
            return;
        }
        m_document = xmlpxd.CreateDocByBin(bytes, size, 0, &m_error);
        if (m_error != 0 && m_document != nullptr) {
            xmlpxd.DeleteDoc(m_document);
            m_document = nullptr;
        }
    }
    ~OpenDocument()
    {
        if (m_document != nullptr) m_xmlpxd.DeleteDoc(m_document);
    }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    PXDDOC get() const { return m_document; }
    int error() const { return m_error; }

private:
    CXmlpxdWrapper& m_xmlpxd;
    PXDDOC m_document = nullptr;
    int m_error = 0;
};

// A selection of the parser, released when it goes.
class NodeList {
public:
    explicit NodeList(CMediaFileParser& parser) : m_parser(parser) {}
    ~NodeList() { m_parser.ReleaseNodeList(nodes, count); }
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;

    PNODE* nodes = nullptr;
    unsigned int count = 0;

private:
    CMediaFileParser& m_parser;
};

// One node handle, released when it goes.
class NodeHandle {
public:
    explicit NodeHandle(CXmlpxdWrapper& xmlpxd, PNODE handle = nullptr) : node(handle), m_xmlpxd(xmlpxd) {}
    ~NodeHandle()
    {
        if (node != nullptr) m_xmlpxd.DeleteNode(node);
    }
    NodeHandle(const NodeHandle&) = delete;
    NodeHandle& operator=(const NodeHandle&) = delete;

    PNODE node;

private:
    CXmlpxdWrapper& m_xmlpxd;
};

}  // namespace mediaxml
