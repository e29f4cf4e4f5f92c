// A stand-in of the XML library for binding tests: every function the
// binding resolves, doing nothing. The build renames one of them away
// (-D<name>=<name>_left_out) to make a library that lacks it.
#include "platform/export.h"

#define STUB(name) \
    TVL_C_EXPORT void name() {}

STUB(CreateDocByBin)
STUB(CreateDocByFile)
STUB(CreateNewDoc)
STUB(DeleteDoc)
STUB(GetXMLandAppDataBin)
STUB(Save)
STUB(GetAppData)
STUB(SetAppData)
STUB(DeleteNode)
STUB(GetDocumentElement)
STUB(CreateElement)
STUB(CreateElementWithValue)
STUB(GetElementsByElementName)
STUB(GetAllChildElements)
STUB(GetFirstChild)
STUB(GetNextSibling)
STUB(GetParentNode)
STUB(CloneElement)
STUB(GetElementName)
STUB(AppendChild)
STUB(RemoveElement)
STUB(ReplaceChild)
STUB(SetElementValue)
STUB(GetElementValue)
STUB(GetElementText)
STUB(NodeHasCData)
STUB(GetAttributes)
STUB(GetAttributeName)
STUB(GetAttributeValue)
STUB(PutAttributeValue)
STUB(RemoveAttribute)
STUB(SetAttribute)
STUB(SelectNodes)
STUB(SelectNodesInElement)
