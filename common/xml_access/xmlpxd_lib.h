#pragma once

// The program's object binding of the XML document library's element
// interface: the bound functions, one current document with its root
// element, element search by name, value and attribute access, and the
// readers and writers of the program's small XML documents (the server's
// update list, "printer-connect-id.xml", "convert-media-info.xml").
//
// Texts are UTF-8. Where a length is counted in characters it is counted in
// UTF-16 units, as the program's wide buffers are: every text read from the
// library must fit a buffer of kReadBufferChars characters (terminator
// included), and GetChildValue's caller states the size of its own buffer
// the same way.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "platform/module_loader.h"

// One entry of the server's update list.
struct UpdateDataItem {
    std::string model;
    std::string url;
    std::string size;
    std::string file_type;
    std::string version;
    std::string history;
};

// The eleven children of a `printer_connect_id_items` entry, in document
// order. The store passes one record holding the element names and one
// holding the values.
struct PrinterConnectIdText {
    std::string updata_time;
    std::string serial_number;
    std::string mac_address;
    std::string model_name;
    std::string port_name;
    std::string port_type;
    std::string nic_index;
    std::string location_id;
    std::string support_roll_input_bin;
    std::string support_type;
    std::string support_asf_input_bin;
};

class CXmlpxdLib {
public:
    // Results of every operation.
    static constexpr uint32_t kOk = 0;
    // GetChildValue: the value does not fit; SetChildValue: the value was refused.
    static constexpr uint32_t kValueNotTaken = 1;
    static constexpr uint32_t kFailed = 0x80000000;
    static constexpr uint32_t kNotBound = 0x80000001;
    static constexpr uint32_t kLibraryMissing = 0x80000002;
    static constexpr uint32_t kBadParameter = 0x80000008;
    static constexpr uint32_t kNotFound = 0x80000016;

    // The library's texts are read as into a buffer of this many characters.
    static constexpr size_t kReadBufferChars = 260;

    CXmlpxdLib() = default;
    ~CXmlpxdLib();
    CXmlpxdLib(const CXmlpxdLib&) = delete;
    CXmlpxdLib& operator=(const CXmlpxdLib&) = delete;

    // Loads the library from the program's folder (once per object) and
    // binds every function not bound yet. 0, or kLibraryMissing. A missing
    // function is not reported here: every later operation answers
    // kNotBound.
    uint32_t Load();
    bool IsBound() const;

    // Releases the current document and opens the file as the new one, its
    // document element as the root. 0 or kFailed.
    uint32_t OpenFile(const std::string& path);
    // The same for a document held in memory (`length` bytes of XML text).
    uint32_t OpenBinary(const void* bytes, size_t length);
    // The root element of the current document. The handle stays the
    // object's: the caller does not release it.
    uint32_t GetRootElement(PNODE& out) const;
    // The current document (null when none), for the bound functions such
    // as Save; it stays the object's.
    PXDDOC GetDocument() const { return document_; }

    // Appends to `out` the elements named `name` (ASCII letters compared
    // without case) below `node` (null: the root), depth first in document
    // order, not looking inside an element that matched. The caller
    // releases the handles with DeleteNode. 0 when one was found, else
    // kNotFound or a failure.
    uint32_t FindElements(PNODE node, const char* name, std::vector<PNODE>& out);
    // FindElements into a fresh list that replaces `out` on success.
    uint32_t SelectElements(PNODE node, const char* name, std::vector<PNODE>& out);
    // The non-empty value of the element's attribute `attributeName` (exact
    // name). kNotFound for no such attribute or an empty value.
    uint32_t GetAttribute(PNODE element, const char* attributeName, std::string& out);

    // The value of the first element `name` below `node`, or with both
    // `attributeName` and `attributeValue` given, of the first whose
    // attribute equals `attributeValue` (exact). `size` is the caller's
    // buffer in characters, terminator included: a value that does not fit
    // it (or the read buffer) gives kValueNotTaken and leaves `buffer` as it
    // was. A null buffer gives kBadParameter.
    uint32_t GetChildValue(PNODE node, const char* name, const char* attributeName, const char* attributeValue,
                           std::string* buffer, size_t size);
    // Sets the value of the element GetChildValue would read; kValueNotTaken
    // when the library refuses the value.
    uint32_t SetChildValue(PNODE node, const char* name, const char* attributeName, const char* attributeValue,
                           const char* value);

    // Every `update_data_item` below the root, keyed 0, 1, … in document
    // order. A child that is missing or cannot be read leaves that field
    // empty. Always 0.
    uint32_t ReadUpdateDataItems(std::map<int, UpdateDataItem>& out);
    // Every `printer_connect_id_items` below the root, keyed 0, 1, …; the
    // children named by the non-empty fields of `names` are read into one
    // record that goes on from entry to entry, so a child that cannot be
    // read keeps the previous entry's value. kNotFound when there is no
    // entry.
    uint32_t ReadConnectIdItems(const PrinterConnectIdText* names, std::map<int, PrinterConnectIdText>& out);
    // Builds a new connection-id document of one entry and saves it.
    uint32_t WriteConnectIdInfo(const char* path, const PrinterConnectIdText* names,
                                const PrinterConnectIdText* values);
    // In every entry of the current document, sets each child whose name
    // and value are both non-empty; stops at the first failure. Does not
    // save.
    uint32_t UpdateConnectIdItem(const PrinterConnectIdText* names, const PrinterConnectIdText* values);
    // Builds a new convert-media document of one entry and saves it.
    uint32_t WriteConvertMediaInfo(const char* path, const char* id, const char* value);
    // In every `convert_media_items` of the current document: sets the
    // value of the `convert_media` whose `id` is `id`, or appends one. Then
    // saves the document to `path`.
    uint32_t AddConvertMedia(const char* path, const char* id, const char* value);

    // The bound functions, callable directly, in binding order.
    decltype(&::CreateDocByFile) CreateDocByFile = nullptr;
    decltype(&::CreateDocByBin) CreateDocByBin = nullptr;
    decltype(&::DeleteDoc) DeleteDoc = nullptr;
    decltype(&::GetElementValue) GetElementValue = nullptr;
    decltype(&::GetDocumentElement) GetDocumentElement = nullptr;
    decltype(&::SelectNodes) SelectNodes = nullptr;
    decltype(&::SelectNodesInElement) SelectNodesInElement = nullptr;
    decltype(&::GetElementText) GetElementText = nullptr;
    decltype(&::DeleteNode) DeleteNode = nullptr;
    decltype(&::GetAttributeValue) GetAttributeValue = nullptr;
    decltype(&::CreateNewDoc) CreateNewDoc = nullptr;
    decltype(&::Save) Save = nullptr;
    decltype(&::SetAttribute) SetAttribute = nullptr;
    decltype(&::GetAllChildElements) GetAllChildElements = nullptr;
    decltype(&::GetElementName) GetElementName = nullptr;
    decltype(&::GetAttributes) GetAttributes = nullptr;
    decltype(&::GetAttributeName) GetAttributeName = nullptr;
    decltype(&::CreateElementWithValue) CreateElementWithValue = nullptr;
    decltype(&::SetElementValue) SetElementValue = nullptr;
    decltype(&::CreateElement) CreateElement = nullptr;
    decltype(&::AppendChild) AppendChild = nullptr;

private:
    template <class Function>
    void Bind(const char* name, Function& slot);
    // Releases the current root and document.
    void CloseDocument();
    // Takes `document` as the current one; 0 or kFailed.
    uint32_t TakeDocument(PXDDOC document, int error);
    uint32_t FindBelow(PNODE node, const std::string& name, std::vector<PNODE>& out);
    // The element GetChildValue and SetChildValue work on, out of `found`.
    PNODE PickElement(const std::vector<PNODE>& found, const char* attributeName, const char* attributeValue);
    void Release(std::vector<PNODE>& nodes);
    // The children or attributes of an element (counted, then fetched);
    // kNotFound when there are none.
    using ListFunction = decltype(&::GetAllChildElements);
    uint32_t List(ListFunction list, PNODE element, std::vector<PNODE>& out);
    // Creates `name` with `text` below `parent` and moves it to the end of
    // `parent`'s children; 0 or kFailed.
    uint32_t AppendElement(PNODE parent, const std::string& name, const std::string& text);

    platform::DynamicLibrary module_;
    PXDDOC document_ = nullptr;
    PNODE root_ = nullptr;
};
