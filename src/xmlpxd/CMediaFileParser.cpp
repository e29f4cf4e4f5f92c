/*
 * Reads and changes values in an XML document through the handle-based wrapper in m_xmlpxd. The
 * XPath methods go through one selection step that counts the matches, allocates an array and
 * fills it; reading then uses the first match, while writing goes through the matches in order.
 * Attribute lookup by name and child removal list an element's nodes with the same count-then-fill
 * pattern. Node handles and their array belong to the code that fetched them and have to be
 * released together. Results are numeric: 0 is success, 1 a failed allocation or an empty second
 * pass, 2 a missing argument, 4 nothing found, and wrapper codes are passed through unchanged.
 */
#include "src/xmlpxd/CMediaFileParser.h"

#include <new>

#include "src/xmlpxd/binding_services.h"

namespace {

// The context travels as an untyped pointer so that one selection routine serves documents and
// elements. Nothing checks the cast, so this function must be paired with a PXDDOC and
// SelectInElement with a PNODE.
int SelectInDocument(CXmlpxdWrapper& xmlpxd, const void* context, const char* expression, PNODE* nodes,
                     unsigned int capacity, unsigned int* count)
{
    return xmlpxd.SelectNodes(static_cast<PXDDOC>(const_cast<void*>(context)), expression, nodes, capacity, count);
}

int SelectInElement(CXmlpxdWrapper& xmlpxd, const void* context, const char* expression, PNODE* nodes,
                    unsigned int capacity, unsigned int* count)
{
    return xmlpxd.SelectNodesInElement(static_cast<PNODE>(const_cast<void*>(context)), expression, nodes, capacity,
                                       count);
}

// Attribute names compare as the original did: ASCII letters fold, nothing else.
bool EqualIgnoringCase(const char* a, const char* b)
{
    // Taking unsigned char keeps bytes above 127 non-negative; they match only themselves. 'T'
    // (84) becomes 84 + 32 = 116, 't'.
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
    }
    // Equal only if both strings ended together: "Type" against "TypeId" leaves the loop with '\0'
    // against 'I' and gives false.
    return *a == *b;
}

}  // namespace

// Frees the handles and then the array. Callers pass the allocated size where they have it: the
// arrays are created zeroed, so slots that were never filled are null and skipped.
void CMediaFileParser::ReleaseHandles(PNODE* nodes, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i) {
        if (nodes[i] != nullptr) m_xmlpxd->DeleteNode(nodes[i]);
    }
    delete[] nodes;
}

// On any result but 0, nodes stays null and count 0, so the caller has nothing to release. On 0
// the caller owns the array and must hand it to ReleaseNodeList.
int CMediaFileParser::Select(Selector select, const void* context, const char* expression, PNODE*& nodes,
                             unsigned int& count)
{
    nodes = nullptr;
    count = 0;
    if (m_xmlpxd == nullptr || context == nullptr || expression == nullptr) return 2;
    unsigned int matches = 0;
    // With no array and capacity 0 this pass only learns the number of matches, which sizes the
    // array for the second pass.
    int code = select(*m_xmlpxd, context, expression, nullptr, 0, &matches);
    if (code != 0) return code;
    if (matches == 0) return 4;
    PNODE* array = new (std::nothrow) PNODE[matches]();
    if (array == nullptr) return 1;
    unsigned int stored = 0;
    code = select(*m_xmlpxd, context, expression, array, matches, &stored);
    if (code != 0) {
        ReleaseHandles(array, matches);
        return code;
    }
    // An empty second pass after a non-zero count is a failure, not "nothing found". Success
    // therefore implies count is at least 1, which ReadFirstValue relies on when it takes
    // nodes[0].
    if (stored == 0) {
        ReleaseHandles(array, matches);
        return 1;
    }
    nodes = array;
    count = stored;
    return 0;
}

int CMediaFileParser::SelectNodesByXPath(PXDDOC document, const char* expression, PNODE*& nodes,
                                         unsigned int& count)
{
    return Select(SelectInDocument, document, expression, nodes, count);
}

int CMediaFileParser::SelectNodesByXPathInElement(PNODE element, const char* expression, PNODE*& nodes,
                                                  unsigned int& count)
{
    return Select(SelectInElement, element, expression, nodes, count);
}

// A count of 0 succeeds whatever nodes holds, so the outputs of a failed selection can be passed
// in. The pointer is cleared, but count is a copy and keeps its old value at the caller.
int CMediaFileParser::ReleaseNodeList(PNODE*& nodes, unsigned int count)
{
    if (count == 0) return 0;
    if (nodes == nullptr || m_xmlpxd == nullptr) return 2;
    ReleaseHandles(nodes, count);
    nodes = nullptr;
    return 0;
}

// Uses the first match only, though handles for all matches are fetched and released. The text
// buffer is freed here after copying, and out keeps its previous content unless the read succeeds.
int CMediaFileParser::ReadFirstValue(Selector select, const void* context, const char* expression,
                                     ValueReader read, std::string& out)
{
    PNODE* nodes = nullptr;
    unsigned int count = 0;
    int code = Select(select, context, expression, nodes, count);
    if (code != 0) return code;
    char* text = nullptr;
    code = (m_xmlpxd->*read)(nodes[0], text);
    if (code == 0) out = text;
    delete[] text;
    ReleaseNodeList(nodes, count);
    return code;
}

int CMediaFileParser::GetElementValueByXPath(PXDDOC document, const char* expression, std::string& out)
{
    return ReadFirstValue(SelectInDocument, document, expression, &CXmlpxdWrapper::GetElementValueString, out);
}

int CMediaFileParser::GetAttributeValueByXPath(PXDDOC document, const char* expression, std::string& out)
{
    return ReadFirstValue(SelectInDocument, document, expression, &CXmlpxdWrapper::GetAttributeValueString, out);
}

int CMediaFileParser::GetElementValueByXPathInElement(PNODE element, const char* expression, std::string& out)
{
    return ReadFirstValue(SelectInElement, element, expression, &CXmlpxdWrapper::GetElementValueString, out);
}

int CMediaFileParser::GetAttributeValueByXPathInElement(PNODE element, const char* expression, std::string& out)
{
    return ReadFirstValue(SelectInElement, element, expression, &CXmlpxdWrapper::GetAttributeValueString, out);
}

// Stops at the first node that fails; nodes before it keep the new text, as nothing is rolled
// back. The release result is ignored so that the write's code reaches the caller.
int CMediaFileParser::SetEachValue(Selector select, const void* context, const char* expression, const char* text,
                                   int flag)
{
    if (text == nullptr) return 2;
    PNODE* nodes = nullptr;
    unsigned int count = 0;
    int code = Select(select, context, expression, nodes, count);
    if (code != 0) return code;
    for (unsigned int i = 0; i < count && code == 0; ++i) code = m_xmlpxd->SetElementValue(nodes[i], text, flag);
    ReleaseNodeList(nodes, count);
    return code;
}

int CMediaFileParser::SetElementValueByXPath(PXDDOC document, const char* expression, const char* text)
{
    return SetEachValue(SelectInDocument, document, expression, text, 0);
}

int CMediaFileParser::SetElementValueByXPathInElement(PNODE element, const char* expression,
                                                      const std::string& text, int flag)
{
    return SetEachValue(SelectInElement, element, expression, text.c_str(), flag);
}

// Callers check m_xmlpxd and element first. An empty list returns 0 with nodes null, so total has
// to be tested as well as the code. On success the caller releases total slots, not just the
// written ones.
int CMediaFileParser::FetchList(ListFunction list, PNODE element, const char* failureText, PNODE*& nodes,
                                unsigned int& total, unsigned int& written)
{
    nodes = nullptr;
    written = 0;
    int error = 0;
    total = (m_xmlpxd->*list)(element, nullptr, 0, &written, &error);
    if (error != 0) {
        XMLBINDING_ERROR(static_cast<uint32_t>(error), failureText);
        return error;
    }
    if (total == 0) return 0;
    nodes = new (std::nothrow) PNODE[total]();
    if (nodes == nullptr) {
        XMLBINDING_ERROR(0, "new PNODE() failed.");
        return 1;
    }
    written = 0;
    (m_xmlpxd->*list)(element, nodes, total, &written, &error);
    if (error != 0) {
        XMLBINDING_ERROR(static_cast<uint32_t>(error), failureText);
        ReleaseHandles(nodes, total);
        nodes = nullptr;
    }
    return error;
}

// Walks the attributes until the first whose name matches without regard to ASCII case. out
// changes only on success.
int CMediaFileParser::GetAttributeValueByName(PNODE element, const char* name, std::string& out)
{
    if (m_xmlpxd == nullptr || element == nullptr || name == nullptr) return 2;
    PNODE* attributes = nullptr;
    unsigned int total = 0;
    unsigned int written = 0;
    int code = FetchList(&CXmlpxdWrapper::GetAttributes, element, "XdGetAttributes() failed.", attributes, total,
                         written);
    if (code != 0) return code;
    if (total == 0) return 4;
    // The array exists here even though no slot was reported filled, so it is released before
    // returning.
    if (written == 0) {
        XMLBINDING_ERROR(0, "XdGetAttributes() failed.");
        ReleaseHandles(attributes, total);
        return 4;
    }

    // Stands as the result if the loop ends without a match.
    int result = 4;
    std::string value;
    int error = 0;
    for (unsigned int i = 0; i < written; ++i) {
        size_t length = m_xmlpxd->GetAttributeName(attributes[i], nullptr, 0, &error);
        if (error != 0) {
            XMLBINDING_ERROR(static_cast<uint32_t>(error), "XdGetAttributeName() failed.");
            result = error;
            break;
        }
        // The first call gives the length without the terminator: 4 for "Type" needs 5 bytes, with
        // the '\0' stored at index 4.
        char* attributeName = new (std::nothrow) char[length + 1];
        if (attributeName == nullptr) {
            XMLBINDING_ERROR(0, "new char_t() failed.");
            result = 1;
            break;
        }
        m_xmlpxd->GetAttributeName(attributes[i], attributeName, length + 1, &error);
        if (error != 0) {
            XMLBINDING_ERROR(static_cast<uint32_t>(error), "XdGetAttributeName() failed.");
            delete[] attributeName;
            result = error;
            break;
        }
        attributeName[length] = '\0';
        bool match = EqualIgnoringCase(attributeName, name);
        delete[] attributeName;
        if (!match) continue;
        char* text = nullptr;
        result = m_xmlpxd->GetAttributeValueString(attributes[i], text);
        if (result == 0) value = text;
        delete[] text;
        // The search ends at the first match even when reading its value failed; that code is then
        // returned.
        break;
    }
    ReleaseHandles(attributes, total);
    if (result == 0) out = value;
    return result;
}

// Having no children counts as success. The full list is taken before anything is removed, so
// removals don't disturb the walk. A failure stops it, leaving earlier children removed, and the
// handles are released either way.
int CMediaFileParser::RemoveAllChildElements(PNODE element)
{
    if (m_xmlpxd == nullptr || element == nullptr) return 2;
    PNODE* children = nullptr;
    unsigned int total = 0;
    unsigned int written = 0;
    int result = FetchList(&CXmlpxdWrapper::GetAllChildElements, element, "XdGetAllChildElements() failed.",
                           children, total, written);
    if (result != 0 || total == 0) return result;
    for (unsigned int i = 0; i < written && result == 0; ++i) result = m_xmlpxd->RemoveElement(children[i]);
    ReleaseHandles(children, total);
    return result;
}
