/*
 * Binds the XML library's functions to the wrapper's members and reads node values into new
 * arrays. Initialize loads the library into the wrapper, then fills the members either by symbol
 * lookup or from a process-wide table of addresses kept under a mutex. Both ways, and the filling
 * of the table, walk the functions through the same ordered visit, so a position in the table
 * means the same function each time. Before Initialize the members are null.
 */
#include "src/xmlpxd/CXmlpxdWrapper.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "src/xmlpxd/binding_services.h"

// Looks up one function. On a miss the slot keeps its former value, and the false result ends the
// walk in ForEachFunction, so the functions after it stay unbound.
template <class Function>
bool CXmlpxdWrapper::Bind(const char* name, Function& slot)
{
    void* symbol = module.Symbol(name);
    if (symbol == nullptr) {
        // The last function of the set has never had a record of its own.
        if (std::strcmp(name, "SelectNodesInElement") != 0)
            XMLBINDING_ERROR(0, (std::string("GetProcAddress() failed. ") + name).c_str());
        return false;
    }
    // The symbol is an untyped address; its signature comes only from the member's declared type,
    // and nothing compares the two at run time.
    slot = reinterpret_cast<Function>(symbol);
    return true;
}

template <class Visit>
bool CXmlpxdWrapper::ForEachFunction(Visit&& visit)
{
    // The && chain stops at the first false. The order is also the index into the cached table:
    // CreateDocByBin is entry 0, CreateDocByFile entry 1, so a function added here needs no other
    // bookkeeping.
    return visit("CreateDocByBin", CreateDocByBin) && visit("CreateDocByFile", CreateDocByFile) &&
           visit("CreateNewDoc", CreateNewDoc) && visit("DeleteDoc", DeleteDoc) &&
           visit("GetXMLandAppDataBin", GetXMLandAppDataBin) && visit("Save", Save) &&
           visit("GetAppData", GetAppData) && visit("SetAppData", SetAppData) && visit("DeleteNode", DeleteNode) &&
           visit("GetDocumentElement", GetDocumentElement) && visit("CreateElement", CreateElement) &&
           visit("CreateElementWithValue", CreateElementWithValue) &&
           visit("GetElementsByElementName", GetElementsByElementName) &&
           visit("GetAllChildElements", GetAllChildElements) && visit("GetFirstChild", GetFirstChild) &&
           visit("GetNextSibling", GetNextSibling) && visit("GetParentNode", GetParentNode) &&
           visit("CloneElement", CloneElement) && visit("GetElementName", GetElementName) &&
           visit("AppendChild", AppendChild) && visit("RemoveElement", RemoveElement) &&
           visit("ReplaceChild", ReplaceChild) && visit("SetElementValue", SetElementValue) &&
           visit("GetElementValue", GetElementValue) && visit("GetElementText", GetElementText) &&
           visit("NodeHasCData", NodeHasCData) && visit("GetAttributes", GetAttributes) &&
           visit("GetAttributeName", GetAttributeName) && visit("GetAttributeValue", GetAttributeValue) &&
           visit("PutAttributeValue", PutAttributeValue) && visit("RemoveAttribute", RemoveAttribute) &&
           visit("SetAttribute", SetAttribute) && visit("SelectNodes", SelectNodes) &&
           visit("SelectNodesInElement", SelectNodesInElement);
}

namespace {

// The functions of the last library bound in full, by its file: every
// exported call binds a wrapper, and looking up the same symbols again costs
// more than most of the calls. The cache's own reference keeps the library,
// and so the addresses, in place.
struct BoundFunctions {
    // Held while Initialize reads or refills the table, so that file, library and functions are
    // seen as one matching set.
    std::mutex mutex;
    std::filesystem::path file;
    platform::DynamicLibrary library;
    // One address per function in ForEachFunction order, stored untyped because the signatures
    // differ.
    std::vector<void*> functions;
};

BoundFunctions& LastBound()
{
    // Never destroyed: the library stays until the process ends.
    static BoundFunctions* const bound = new BoundFunctions;
    return *bound;
}

}  // namespace

bool CXmlpxdWrapper::Initialize()
{
    std::filesystem::path file;
    if (!xmlbinding::FindXmlLibrary(file)) {
        XMLBINDING_ERROR(0, "getLibPath() failed.");
        return false;
    }
    // Loaded even when the addresses will come from the table, so that the wrapper holds the
    // library through its own module.
    if (!module.Load(file)) {
        XMLBINDING_ERROR(0, "LoadLibraryW() failed.");
        return false;
    }
    BoundFunctions& bound = LastBound();
    std::lock_guard lock(bound.mutex);
    // The table serves only the very path it was filled from; another path takes the full lookup
    // below and then replaces it.
    if (bound.library.IsLoaded() && bound.file == file) {
        size_t next = 0;
        return ForEachFunction([&](const char*, auto& slot) {
            // Each slot is cast back to its own type; next advances once per visit, in step with
            // the push_back order below.
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(bound.functions[next++]);
            return true;
        });
    }
    // A missing function returns before the table is touched, so the table holds complete sets
    // only.
    if (!ForEachFunction([this](const char* name, auto& slot) { return Bind(name, slot); })) return false;
    platform::DynamicLibrary library;
    // The wrapper is fully bound by now, so failing to get the table's own reference costs only
    // the caching; the table stays as it was.
    if (!library.Load(file)) return true;
    bound.file = file;
    bound.library = std::move(library);
    bound.functions.clear();
    ForEachFunction([&](const char*, auto& slot) {
        // This visit reads the slots just bound instead of filling them.
        bound.functions.push_back(reinterpret_cast<void*>(slot));
        return true;
    });
    return true;
}

namespace {

using ValueFunction = size_t (*)(PNODE, char*, size_t, int*);

int FetchValue(ValueFunction get, PNODE node, char*& text, const char* failureText, bool emptyIsRecorded)
{
    // Cleared before the first possible failure, so the caller finds null after every error
    // return.
    text = nullptr;
    if (get == nullptr) return XD_BAD_PARAMETER;
    int error = XD_OK;
    size_t length = get(node, nullptr, 0, &error);
    if (error != XD_OK) {
        XMLBINDING_ERROR(static_cast<uint32_t>(error), failureText);
        return error;
    }
    if (length == 0 && emptyIsRecorded) XMLBINDING_ERROR(0, failureText);
    // The length is taken to leave out the terminator: for "abc" it is 3, the array has 4 bytes
    // and the second call is told 4. The nothrow form turns a failed allocation into code 1
    // instead of an exception.
    char* buffer = new (std::nothrow) char[length + 1];
    if (buffer == nullptr) {
        XMLBINDING_ERROR(0, "new char_t() failed.");
        return 1;
    }
    size_t copied = get(node, buffer, length + 1, &error);
    if (error != XD_OK) {
        XMLBINDING_ERROR(static_cast<uint32_t>(error), failureText);
        delete[] buffer;
        return error;
    }
    // The smaller of the two counts keeps the terminator inside the array: with length 3, a copied
    // count of 4 ends the text at index 3, and a count of 2 at index 2.
    buffer[copied < length ? copied : length] = '\0';
    text = buffer;
    return 0;
}

}  // namespace

int CXmlpxdWrapper::GetElementValueString(PNODE node, char*& text)
{
    return FetchValue(GetElementValue, node, text, "XdGetElementValue() failed.", false);
}

int CXmlpxdWrapper::GetAttributeValueString(PNODE attribute, char*& text)
{
    return FetchValue(GetAttributeValue, attribute, text, "XdGetAttributeValue() failed.", true);
}
