// The media library's binding of the XML document library: finds and loads
// it for one exported call and holds its functions, bound by name in a fixed
// order. The library's functions are called through the members of the same
// names (wrapper.SelectNodes(...)).
#pragma once

#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "platform/module_loader.h"

class CXmlpxdWrapper {
public:
    CXmlpxdWrapper() = default;
    virtual ~CXmlpxdWrapper() = default;
    CXmlpxdWrapper(const CXmlpxdWrapper&) = delete;
    CXmlpxdWrapper& operator=(const CXmlpxdWrapper&) = delete;

    // Loads the library and binds all its functions; false (logged) when the
    // library cannot be found or loaded or lacks any function. The library
    // stays loaded after a false result until the wrapper goes.
    bool Initialize();

    // The value of an element or attribute as a new array (delete[] by the
    // caller; an empty value gives an empty text), fetched with a length
    // query and a second call into a buffer of that length. 0, the library's
    // code, or 1 when memory cannot be had.
    int GetElementValueString(PNODE node, char*& text);
    // As GetElementValueString; an empty value also leaves an error record.
    int GetAttributeValueString(PNODE attribute, char*& text);

    platform::DynamicLibrary module;

    // In binding order.
    decltype(&::CreateDocByBin) CreateDocByBin = nullptr;
    decltype(&::CreateDocByFile) CreateDocByFile = nullptr;
    decltype(&::CreateNewDoc) CreateNewDoc = nullptr;
    decltype(&::DeleteDoc) DeleteDoc = nullptr;
    decltype(&::GetXMLandAppDataBin) GetXMLandAppDataBin = nullptr;
    decltype(&::Save) Save = nullptr;
    decltype(&::GetAppData) GetAppData = nullptr;
    decltype(&::SetAppData) SetAppData = nullptr;
    decltype(&::DeleteNode) DeleteNode = nullptr;
    decltype(&::GetDocumentElement) GetDocumentElement = nullptr;
    decltype(&::CreateElement) CreateElement = nullptr;
    decltype(&::CreateElementWithValue) CreateElementWithValue = nullptr;
    decltype(&::GetElementsByElementName) GetElementsByElementName = nullptr;
    decltype(&::GetAllChildElements) GetAllChildElements = nullptr;
    decltype(&::GetFirstChild) GetFirstChild = nullptr;
    decltype(&::GetNextSibling) GetNextSibling = nullptr;
    decltype(&::GetParentNode) GetParentNode = nullptr;
    decltype(&::CloneElement) CloneElement = nullptr;
    decltype(&::GetElementName) GetElementName = nullptr;
    decltype(&::AppendChild) AppendChild = nullptr;
    decltype(&::RemoveElement) RemoveElement = nullptr;
    decltype(&::ReplaceChild) ReplaceChild = nullptr;
    decltype(&::SetElementValue) SetElementValue = nullptr;
    decltype(&::GetElementValue) GetElementValue = nullptr;
    decltype(&::GetElementText) GetElementText = nullptr;
    decltype(&::NodeHasCData) NodeHasCData = nullptr;
    decltype(&::GetAttributes) GetAttributes = nullptr;
    decltype(&::GetAttributeName) GetAttributeName = nullptr;
    decltype(&::GetAttributeValue) GetAttributeValue = nullptr;
    decltype(&::PutAttributeValue) PutAttributeValue = nullptr;
    decltype(&::RemoveAttribute) RemoveAttribute = nullptr;
    decltype(&::SetAttribute) SetAttribute = nullptr;
    decltype(&::SelectNodes) SelectNodes = nullptr;
    decltype(&::SelectNodesInElement) SelectNodesInElement = nullptr;

private:
    template <class Function>
    bool Bind(const char* name, Function& slot);
    // Calls visit(name, member) for each function in binding order, while
    // it gives true.
    template <class Visit>
    bool ForEachFunction(Visit&& visit);
};
