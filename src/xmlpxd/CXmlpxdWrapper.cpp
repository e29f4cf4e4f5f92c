#include "src/xmlpxd/CXmlpxdWrapper.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "src/xmlpxd/binding_services.h"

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
    slot = reinterpret_cast<Function>(symbol);
    return true;
}

bool CXmlpxdWrapper::Initialize()
{
    std::filesystem::path file;
    if (!xmlbinding::FindXmlLibrary(file)) {
        XMLBINDING_ERROR(0, "getLibPath() failed.");
        return false;
    }
    if (!module.Load(file)) {
        XMLBINDING_ERROR(0, "LoadLibraryW() failed.");
        return false;
    }
    return Bind("CreateDocByBin", CreateDocByBin) && Bind("CreateDocByFile", CreateDocByFile) &&
           Bind("CreateNewDoc", CreateNewDoc) && Bind("DeleteDoc", DeleteDoc) &&
           Bind("GetXMLandAppDataBin", GetXMLandAppDataBin) && Bind("Save", Save) &&
           Bind("GetAppData", GetAppData) && Bind("SetAppData", SetAppData) && Bind("DeleteNode", DeleteNode) &&
           Bind("GetDocumentElement", GetDocumentElement) && Bind("CreateElement", CreateElement) &&
           Bind("CreateElementWithValue", CreateElementWithValue) &&
           Bind("GetElementsByElementName", GetElementsByElementName) &&
           Bind("GetAllChildElements", GetAllChildElements) && Bind("GetFirstChild", GetFirstChild) &&
           Bind("GetNextSibling", GetNextSibling) && Bind("GetParentNode", GetParentNode) &&
           Bind("CloneElement", CloneElement) && Bind("GetElementName", GetElementName) &&
           Bind("AppendChild", AppendChild) && Bind("RemoveElement", RemoveElement) &&
           Bind("ReplaceChild", ReplaceChild) && Bind("SetElementValue", SetElementValue) &&
           Bind("GetElementValue", GetElementValue) && Bind("GetElementText", GetElementText) &&
           Bind("NodeHasCData", NodeHasCData) && Bind("GetAttributes", GetAttributes) &&
           Bind("GetAttributeName", GetAttributeName) && Bind("GetAttributeValue", GetAttributeValue) &&
           Bind("PutAttributeValue", PutAttributeValue) && Bind("RemoveAttribute", RemoveAttribute) &&
           Bind("SetAttribute", SetAttribute) && Bind("SelectNodes", SelectNodes) &&
           Bind("SelectNodesInElement", SelectNodesInElement);
}

namespace {

using ValueFunction = size_t (*)(PNODE, char*, size_t, int*);

int FetchValue(ValueFunction get, PNODE node, char*& text, const char* failureText, bool emptyIsRecorded)
{
    text = nullptr;
    if (get == nullptr) return XD_BAD_PARAMETER;
    int error = XD_OK;
    size_t length = get(node, nullptr, 0, &error);
    if (error != XD_OK) {
        XMLBINDING_ERROR(static_cast<uint32_t>(error), failureText);
        return error;
    }
    if (length == 0 && emptyIsRecorded) XMLBINDING_ERROR(0, failureText);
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
