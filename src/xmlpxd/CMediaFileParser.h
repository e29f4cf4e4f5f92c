// Base of the media-file parsers: the node operations they all use, over
// the XML binding that the exported function hands in.
//
// Every operation returns 0 on success, 2 when a required argument is null
// (or no binding was handed in), 4 when nothing is selected or found, 1 when
// memory cannot be had, otherwise the XML library's code. What an operation
// selects is released before it returns.
#pragma once

#include <string>

#include "src/xmlpxd/CXmlpxdWrapper.h"

class CMediaFileParser {
public:
    CMediaFileParser() = default;
    virtual ~CMediaFileParser() = default;

    // The binding to use, not owned; set before the parser does anything.
    void SetXmlpxd(CXmlpxdWrapper* xmlpxd) { m_xmlpxd = xmlpxd; }

    // The nodes the expression selects, as an array of handles that
    // ReleaseNodeList frees.
    int SelectNodesByXPath(PXDDOC document, const char* expression, PNODE*& nodes, unsigned int& count);
    int SelectNodesByXPathInElement(PNODE element, const char* expression, PNODE*& nodes, unsigned int& count);
    // Releases each handle and the array, which is set to null. A count of
    // 0 does nothing.
    int ReleaseNodeList(PNODE*& nodes, unsigned int count);

    // The value of the first node selected.
    int GetElementValueByXPath(PXDDOC document, const char* expression, std::string& out);
    int GetAttributeValueByXPath(PXDDOC document, const char* expression, std::string& out);
    int GetElementValueByXPathInElement(PNODE element, const char* expression, std::string& out);
    int GetAttributeValueByXPathInElement(PNODE element, const char* expression, std::string& out);
    // The value of the element's attribute `name`, compared without regard
    // to letter case.
    int GetAttributeValueByName(PNODE element, const char* name, std::string& out);

    // Sets the value of every element selected, in document order, stopping
    // at the first failure.
    int SetElementValueByXPath(PXDDOC document, const char* expression, const char* text);
    int SetElementValueByXPathInElement(PNODE element, const char* expression, const std::string& text, int flag);

    // Takes every child element out of the document; 0 also when there is none.
    int RemoveAllChildElements(PNODE element);

protected:
    CXmlpxdWrapper* m_xmlpxd = nullptr;

private:
    using Selector = int (*)(CXmlpxdWrapper&, const void* context, const char* expression, PNODE* nodes,
                             unsigned int capacity, unsigned int* count);
    using ValueReader = int (CXmlpxdWrapper::*)(PNODE, char*&);
    using ListFunction = decltype(CXmlpxdWrapper::GetAttributes) CXmlpxdWrapper::*;
    int Select(Selector select, const void* context, const char* expression, PNODE*& nodes, unsigned int& count);
    int ReadFirstValue(Selector select, const void* context, const char* expression, ValueReader read,
                       std::string& out);
    int SetEachValue(Selector select, const void* context, const char* expression, const char* text, int flag);
    void ReleaseHandles(PNODE* nodes, unsigned int count);
    // A child or attribute list in two calls: the count (`total`, 0 when
    // none), then the handles (`written` of them in an array of `total`).
    int FetchList(ListFunction list, PNODE element, const char* failureText, PNODE*& nodes, unsigned int& total,
                  unsigned int& written);
};
