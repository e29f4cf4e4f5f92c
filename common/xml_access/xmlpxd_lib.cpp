/*
 * Wraps the function-style XML library in one object: Load binds its functions, OpenFile or
 * OpenBinary makes a document current, and the other operations search, read or change it through
 * node handles. Lists and texts are fetched in two calls, the first asking for the size, and
 * library errors become the class's own result codes. A handle received from the library has to be
 * given back with DeleteNode, which drops the handle and not the element. The two Write operations
 * build a separate document and leave the current one alone.
 */
#include "common/xml_access/xmlpxd_lib.h"

#include <utility>

#include "common/xml_access/xml_library.h"
#include "platform/profile.h"  // EqualsNoCase
#include "platform/text.h"

namespace {

using TextFunction = size_t (*)(PNODE, char*, size_t, int*);

// XD_BUFFER_TOO_SMALL has no case of its own and comes out as kFailed, so a caller that wants to
// tell an overlong text apart has to test for it before mapping.
uint32_t MapLibraryError(int error)
{
    switch (error) {
    case XD_OK: return CXmlpxdLib::kOk;
    case XD_BAD_PARAMETER: return CXmlpxdLib::kBadParameter;
    case XD_NOT_FOUND: return CXmlpxdLib::kNotFound;
    default: return CXmlpxdLib::kFailed;
    }
}

// One text of a node, read as into the program's read buffer: a text that
// would not fit it gives XD_BUFFER_TOO_SMALL rather than a cut text.
int ReadText(TextFunction read, PNODE node, std::string& out)
{
    int error = XD_OK;
    // The call without a buffer only asks for the length in bytes. That length leaves out the
    // terminator, hence the extra byte in the buffer.
    size_t length = read(node, nullptr, 0, &error);
    if (error != XD_OK) return error;
    std::vector<char> buffer(length + 1, '\0');
    size_t again = read(node, buffer.data(), buffer.size(), &error);
    if (error != XD_OK) return error;
    // Two calls that disagree on the length give a failure, so no cut or padded text reaches the
    // caller.
    if (again != length) return XD_FAILED;
    std::string text(buffer.data(), length);
    // The limit counts UTF-16 units and keeps room for a terminator: 259 units pass, 260 are
    // refused. 200 two-byte UTF-8 letters take 400 bytes but only 200 units, so they pass.
    if (platform::Utf16Length(text) >= CXmlpxdLib::kReadBufferChars) return XD_BUFFER_TOO_SMALL;
    out = std::move(text);
    return XD_OK;
}

// The record's fields in document order.
constexpr std::string PrinterConnectIdText::*kConnectIdFields[] = {
    &PrinterConnectIdText::updata_time,
    &PrinterConnectIdText::serial_number,
    &PrinterConnectIdText::mac_address,
    &PrinterConnectIdText::model_name,
    &PrinterConnectIdText::port_name,
    &PrinterConnectIdText::port_type,
    &PrinterConnectIdText::nic_index,
    &PrinterConnectIdText::location_id,
    &PrinterConnectIdText::support_roll_input_bin,
    &PrinterConnectIdText::support_type,
    &PrinterConnectIdText::support_asf_input_bin,
};

// Pairs a child element's name with the record member that receives its text; ReadUpdateDataItems
// walks the table, so a further field needs a member and a row here.
struct UpdateField {
    const char* name;
    std::string UpdateDataItem::*field;
};
constexpr UpdateField kUpdateFields[] = {
    {"model", &UpdateDataItem::model},         {"url", &UpdateDataItem::url},
    {"size", &UpdateDataItem::size},           {"file_type", &UpdateDataItem::file_type},
    {"version", &UpdateDataItem::version},     {"history", &UpdateDataItem::history},
};

}  // namespace

// The body runs before module_ is destroyed, so the library is still loaded when the handles are
// released.
CXmlpxdLib::~CXmlpxdLib()
{
    CloseDocument();
}

// Fills a slot only while it is null, so a repeated Load keeps what is already bound and looks up
// just the rest. The name must be the library's exported name, and `Function` must match its real
// signature, because the cast checks nothing.
template <class Function>
void CXmlpxdLib::Bind(const char* name, Function& slot)
{
    if (slot == nullptr) slot = reinterpret_cast<Function>(module_.Symbol(name));
}

uint32_t CXmlpxdLib::Load()
{
    // A failed load leaves the module unloaded, so a later call to Load tries again.
    if (!module_.IsLoaded()) {
        module_ = LoadXmlLibrary();
        if (!module_.IsLoaded()) return kLibraryMissing;
    }
    Bind("CreateDocByFile", CreateDocByFile);
    Bind("CreateDocByBin", CreateDocByBin);
    Bind("DeleteDoc", DeleteDoc);
    Bind("GetElementValue", GetElementValue);
    Bind("GetDocumentElement", GetDocumentElement);
    Bind("SelectNodes", SelectNodes);
    Bind("SelectNodesInElement", SelectNodesInElement);
    Bind("GetElementText", GetElementText);
    Bind("DeleteNode", DeleteNode);
    Bind("GetAttributeValue", GetAttributeValue);
    Bind("CreateNewDoc", CreateNewDoc);
    Bind("Save", Save);
    Bind("SetAttribute", SetAttribute);
    Bind("GetAllChildElements", GetAllChildElements);
    Bind("GetElementName", GetElementName);
    Bind("GetAttributes", GetAttributes);
    Bind("GetAttributeName", GetAttributeName);
    Bind("CreateElementWithValue", CreateElementWithValue);
    Bind("SetElementValue", SetElementValue);
    Bind("CreateElement", CreateElement);
    Bind("AppendChild", AppendChild);
    return kOk;
}

// All slots are required together: operations check this once at their start and then call through
// the pointers without further null tests. A function added to Load belongs in this list too.
bool CXmlpxdLib::IsBound() const
{
    return CreateDocByFile && CreateDocByBin && DeleteDoc && GetElementValue && GetDocumentElement &&
           SelectNodes && SelectNodesInElement && GetElementText && DeleteNode && GetAttributeValue &&
           CreateNewDoc && Save && SetAttribute && GetAllChildElements && GetElementName && GetAttributes &&
           GetAttributeName && CreateElementWithValue && SetElementValue && CreateElement && AppendChild;
}

// Gives back the root handle before the document it came from. Clearing both members makes a
// second call harmless, which matters because opening a document and the destructor both come
// through here.
void CXmlpxdLib::CloseDocument()
{
    if (root_ != nullptr && DeleteNode != nullptr) DeleteNode(root_);
    if (document_ != nullptr && DeleteDoc != nullptr) DeleteDoc(document_);
    root_ = nullptr;
    document_ = nullptr;
}

// Takes over ownership of `document` whatever the outcome: on failure the document and any root
// handle are released here, and the members are set only when both were obtained. Callers run
// CloseDocument first, since the members are overwritten without being released.
uint32_t CXmlpxdLib::TakeDocument(PXDDOC document, int error)
{
    if (document == nullptr || error != XD_OK) {
        if (document != nullptr) DeleteDoc(document);
        return kFailed;
    }
    PNODE root = GetDocumentElement(document, &error);
    if (root == nullptr || error != XD_OK) {
        if (root != nullptr) DeleteNode(root);
        DeleteDoc(document);
        return kFailed;
    }
    document_ = document;
    root_ = root;
    return kOk;
}

// The old document is closed before the new one is tried, so a failed open leaves the object with
// no current document. When functions are unbound the call returns earlier and changes nothing.
uint32_t CXmlpxdLib::OpenFile(const std::string& path)
{
    if (!IsBound()) return kNotBound;
    CloseDocument();
    int error = XD_OK;
    PXDDOC document = CreateDocByFile(path.c_str(), &error);
    return TakeDocument(document, error);
}

uint32_t CXmlpxdLib::OpenBinary(const void* bytes, size_t length)
{
    if (!IsBound()) return kNotBound;
    CloseDocument();
    int error = XD_OK;
    PXDDOC document = CreateDocByBin(bytes, length, 0, &error);
    return TakeDocument(document, error);
}

uint32_t CXmlpxdLib::GetRootElement(PNODE& out) const
{
    if (!IsBound()) return kNotBound;
    if (root_ == nullptr) return kNotFound;
    out = root_;
    return kOk;
}

// Calls DeleteNode unchecked, so a list that holds handles may be passed only once IsBound() is
// true. The list is emptied, which keeps a handle from being released twice.
void CXmlpxdLib::Release(std::vector<PNODE>& nodes)
{
    for (PNODE node : nodes) {
        if (node != nullptr) DeleteNode(node);
    }
    nodes.clear();
}

// Works for children and attributes alike, since both library functions share one signature. On
// success the caller owns the handles in `out`, whose earlier content is overwritten without being
// released.
uint32_t CXmlpxdLib::List(ListFunction list, PNODE element, std::vector<PNODE>& out)
{
    int error = XD_OK;
    unsigned int count = list(element, nullptr, 0, nullptr, &error);
    if (error != XD_OK) return MapLibraryError(error);
    if (count == 0) return kNotFound;
    out.assign(count, nullptr);
    unsigned int written = 0;
    unsigned int again = list(element, out.data(), count, &written, &error);
    // Cut to what was really written before the checks, so that a failure releases just those
    // handles. With 3 counted and 2 written, the two are released and the result is kFailed.
    out.resize(written);
    if (error != XD_OK || again != count || written != count) {
        Release(out);
        return error != XD_OK ? MapLibraryError(error) : kFailed;
    }
    return kOk;
}

// The result is appended to `out`, and the null test on `name` must come before FindBelow, which
// turns it into a std::string.
uint32_t CXmlpxdLib::FindElements(PNODE node, const char* name, std::vector<PNODE>& out)
{
    if (!IsBound()) return kNotBound;
    if (name == nullptr) return kBadParameter;
    return FindBelow(node != nullptr ? node : root_, name, out);
}

// Recurses once per nesting level and hands each child handle on exactly once: a match moves to
// `out`, any other child is released after its subtree was searched. For "a" in
// <r><b><a/></b><a><a/></a></r> it yields the one inside b and then the outer a, but not the one
// nested in that. Whenever the result is not kOk, nothing was added to `out`.
uint32_t CXmlpxdLib::FindBelow(PNODE node, const std::string& name, std::vector<PNODE>& out)
{
    std::vector<PNODE> children;
    uint32_t listed = List(GetAllChildElements, node, children);
    if (listed != kOk) return listed;
    bool found = false;
    for (PNODE child : children) {
        std::string childName;
        bool named = ReadText(GetElementName, child, childName) == XD_OK;
        if (named && platform::EqualsNoCase(childName, name)) {
            out.push_back(child);
            found = true;
            continue;
        }
        // A child whose name cannot be read is passed over with its
        // subtree; a subtree that fails to list counts as holding nothing.
        if (named && FindBelow(child, name, out) == kOk) found = true;
        DeleteNode(child);
    }
    return found ? kOk : kNotFound;
}

// Pass a list that holds no handles: on success the old content is replaced, not released. On
// failure `out` stays as it was.
uint32_t CXmlpxdLib::SelectElements(PNODE node, const char* name, std::vector<PNODE>& out)
{
    std::vector<PNODE> found;
    uint32_t result = FindElements(node, name, found);
    if (result == kOk) out = std::move(found);
    return result;
}

// Goes through the whole attribute list, since the library call used here lists attributes instead
// of looking one up. The name is compared with case, unlike element names in FindElements.
uint32_t CXmlpxdLib::GetAttribute(PNODE element, const char* attributeName, std::string& out)
{
    if (!IsBound()) return kNotBound;
    if (attributeName == nullptr) return kBadParameter;
    std::vector<PNODE> attributes;
    uint32_t listed = List(GetAttributes, element, attributes);
    if (listed != kOk) return listed;
    std::string value;
    for (PNODE attribute : attributes) {
        std::string name;
        if (ReadText(GetAttributeName, attribute, name) != XD_OK || name != attributeName) continue;
        std::string text;
        // A text that cannot be read leaves `value` empty, so the attribute is then reported as
        // kNotFound.
        if (ReadText(GetAttributeValue, attribute, text) == XD_OK) value = std::move(text);
    }
    Release(attributes);
    if (value.empty()) return kNotFound;
    out = std::move(value);
    return kOk;
}

// Filters only when both the attribute name and value are given; with either one null it takes the
// first element. An element whose attribute is missing or unreadable is skipped. The returned
// handle still belongs to `found`, so it must be used before that list is released.
PNODE CXmlpxdLib::PickElement(const std::vector<PNODE>& found, const char* attributeName,
                              const char* attributeValue)
{
    if (attributeName == nullptr || attributeValue == nullptr) return found.empty() ? nullptr : found.front();
    for (PNODE element : found) {
        std::string value;
        if (GetAttribute(element, attributeName, value) == kOk && value == attributeValue) return element;
    }
    return nullptr;
}

uint32_t CXmlpxdLib::GetChildValue(PNODE node, const char* name, const char* attributeName,
                                   const char* attributeValue, std::string* buffer, size_t size)
{
    if (!IsBound()) return kNotBound;
    if (buffer == nullptr || name == nullptr) return kBadParameter;
    std::vector<PNODE> found;
    uint32_t result = FindElements(node, name, found);
    if (result != kOk) return result;
    PNODE element = PickElement(found, attributeName, attributeValue);
    std::string value;
    // The value is read before `found` is released, because `element` is one of its handles.
    int error = element != nullptr ? ReadText(GetElementValue, element, value) : XD_NOT_FOUND;
    Release(found);
    // Tested ahead of MapLibraryError, which would turn an overlong text into kFailed.
    if (error == XD_BUFFER_TOO_SMALL) return kValueNotTaken;
    if (error != XD_OK) return MapLibraryError(error);
    // The added 1 stands for the terminator: a value of 9 characters needs a `size` of at least
    // 10.
    if (platform::Utf16Length(value) + 1 > size) return kValueNotTaken;
    *buffer = std::move(value);
    return kOk;
}

// Changes the document in memory only; saving is left to the caller. No match for the attribute
// gives kNotFound, the same as no element of that name.
uint32_t CXmlpxdLib::SetChildValue(PNODE node, const char* name, const char* attributeName,
                                   const char* attributeValue, const char* value)
{
    if (!IsBound()) return kNotBound;
    if (name == nullptr || value == nullptr) return kBadParameter;
    std::vector<PNODE> found;
    uint32_t result = FindElements(node, name, found);
    if (result != kOk) return result;
    PNODE element = PickElement(found, attributeName, attributeValue);
    if (element == nullptr) {
        result = kNotFound;
    } else if (SetElementValue(element, value, 0) != XD_OK) {
        result = kValueNotTaken;
    }
    Release(found);
    return result;
}

// No entries, no document or unbound functions give 0 as well, with `out` untouched, so the caller
// has to look at the map to learn whether something was read. Entries already in `out` under other
// keys stay.
uint32_t CXmlpxdLib::ReadUpdateDataItems(std::map<int, UpdateDataItem>& out)
{
    std::vector<PNODE> items;
    if (SelectElements(nullptr, "update_data_item", items) != kOk) return kOk;
    for (size_t i = 0; i < items.size(); ++i) {
        // A fresh record per entry: a field the entry lacks must stay empty,
        // or a package could be fetched from the address of the entry before.
        UpdateDataItem record;
        for (const UpdateField& field : kUpdateFields)
            GetChildValue(items[i], field.name, nullptr, nullptr, &(record.*field.field), kReadBufferChars);
        out[static_cast<int>(i)] = record;
    }
    Release(items);
    return kOk;
}

// Fields whose name is empty are not looked up and stay empty in each record. If entry 0 holds a
// serial number "A" and entry 1 has no such child, out[1] carries "A" too.
uint32_t CXmlpxdLib::ReadConnectIdItems(const PrinterConnectIdText* names,
                                        std::map<int, PrinterConnectIdText>& out)
{
    if (!IsBound()) return kNotBound;
    if (names == nullptr) return kBadParameter;
    std::vector<PNODE> items;
    uint32_t result = SelectElements(nullptr, "printer_connect_id_items", items);
    if (result != kOk) return result;
    PrinterConnectIdText record;
    for (size_t i = 0; i < items.size(); ++i) {
        for (auto field : kConnectIdFields) {
            const std::string& name = names->*field;
            if (!name.empty())
                GetChildValue(items[i], name.c_str(), nullptr, nullptr, &(record.*field), kReadBufferChars);
        }
        out[static_cast<int>(i)] = record;
    }
    Release(items);
    return kOk;
}

// Creating and appending each hand out a handle of their own, so both are released here on success
// and on failure. The element stays in the document.
uint32_t CXmlpxdLib::AppendElement(PNODE parent, const std::string& name, const std::string& text)
{
    int error = XD_OK;
    PNODE element = CreateElementWithValue(parent, name.c_str(), text.c_str(), nullptr, 0, &error);
    if (element == nullptr || error != XD_OK) {
        if (element != nullptr) DeleteNode(element);
        return kFailed;
    }
    PNODE appended = AppendChild(parent, element, &error);
    bool ok = appended != nullptr && error == XD_OK;
    if (appended != nullptr) DeleteNode(appended);
    DeleteNode(element);
    return ok ? kOk : kFailed;
}

namespace {

// A document built by one writer, released with every node it handed out.
class BuiltDocument {
public:
    BuiltDocument(CXmlpxdLib& lib, const char* rootName) : lib_(lib)
    {
        int error = XD_OK;
        document_ = lib_.CreateNewDoc(rootName, 0, 0, &error);
        if (document_ != nullptr && error == XD_OK) root_ = Keep(lib_.GetDocumentElement(document_, &error), error);
    }
    // Node handles go first and the document last, the same order as in CloseDocument. This makes
    // the early returns in the writers leak nothing.
    ~BuiltDocument()
    {
        for (PNODE node : nodes_) lib_.DeleteNode(node);
        if (document_ != nullptr) lib_.DeleteDoc(document_);
    }
    BuiltDocument(const BuiltDocument&) = delete;
    BuiltDocument& operator=(const BuiltDocument&) = delete;

    PXDDOC Document() const { return document_; }
    // Null unless the document and its root were made.
    PNODE Root() const { return root_; }
    // Keeps a node handed out for release; null when the call failed.
    PNODE Keep(PNODE node, int error)
    {
        if (node == nullptr) return nullptr;
        // Stored before the error is looked at, so a node that came together with an error is
        // still released.
        nodes_.push_back(node);
        return error == XD_OK ? node : nullptr;
    }

private:
    CXmlpxdLib& lib_;
    PXDDOC document_ = nullptr;
    PNODE root_ = nullptr;
    std::vector<PNODE> nodes_;
};

// Root with its version attribute and the one level-2 element.
PNODE StartDocument(CXmlpxdLib& lib, BuiltDocument& built, const char* itemsName)
{
    // A null root covers a document that could not be made, so the writers need to test only this
    // function's result. The caller fills the returned element and then appends it to the root
    // itself.
    PNODE root = built.Root();
    if (root == nullptr || lib.SetAttribute(root, "value", "1.0.0") != XD_OK) return nullptr;
    int error = XD_OK;
    return built.Keep(lib.CreateElement(root, itemsName, nullptr, &error), error);
}

bool Append(CXmlpxdLib& lib, BuiltDocument& built, PNODE parent, PNODE child)
{
    int error = XD_OK;
    return built.Keep(lib.AppendChild(parent, child, &error), error) != nullptr;
}

}  // namespace

// Works from the inside out: the fields go into the list element, the list goes below the root,
// and only then is the file saved. A failure on the way returns before Save, so nothing is written
// to `path`. Empty values are written as well, unlike in UpdateConnectIdItem, which skips them.
uint32_t CXmlpxdLib::WriteConnectIdInfo(const char* path, const PrinterConnectIdText* names,
                                        const PrinterConnectIdText* values)
{
    if (!IsBound()) return kNotBound;
    if (path == nullptr || names == nullptr || values == nullptr) return kBadParameter;
    BuiltDocument built(*this, "printer_connect_id_info");
    PNODE items = StartDocument(*this, built, "printer_connect_id_items");
    if (items == nullptr) return kFailed;
    for (auto field : kConnectIdFields) {
        if (AppendElement(items, names->*field, values->*field) != kOk) return kFailed;
    }
    if (!Append(*this, built, built.Root(), items)) return kFailed;
    return Save(built.Document(), path) == XD_OK ? kOk : kFailed;
}

// A child that is to be set but missing from an entry counts as a failure (kNotFound) and ends the
// work. Changes made up to then stay in the document in memory.
uint32_t CXmlpxdLib::UpdateConnectIdItem(const PrinterConnectIdText* names, const PrinterConnectIdText* values)
{
    if (!IsBound()) return kNotBound;
    if (names == nullptr || values == nullptr) return kBadParameter;
    std::vector<PNODE> items;
    uint32_t result = SelectElements(nullptr, "printer_connect_id_items", items);
    // The test on `result` ends the outer loop too, since the break below leaves only the inner
    // one.
    for (size_t i = 0; i < items.size() && result == kOk; ++i) {
        for (auto field : kConnectIdFields) {
            const std::string& name = names->*field;
            const std::string& value = values->*field;
            if (name.empty() || value.empty()) continue;
            result = SetChildValue(items[i], name.c_str(), nullptr, nullptr, value.c_str());
            if (result != kOk) break;
        }
    }
    Release(items);
    return result;
}

// Same inside-out order as WriteConnectIdInfo, one level deeper: the entry gets its `id`, goes
// into the list, and the list goes below the root before the save.
uint32_t CXmlpxdLib::WriteConvertMediaInfo(const char* path, const char* id, const char* value)
{
    if (!IsBound()) return kNotBound;
    if (path == nullptr || id == nullptr || value == nullptr) return kBadParameter;
    BuiltDocument built(*this, "convert_media_info");
    PNODE items = StartDocument(*this, built, "convert_media_items");
    if (items == nullptr) return kFailed;
    int error = XD_OK;
    PNODE entry = built.Keep(CreateElementWithValue(items, "convert_media", value, nullptr, 0, &error), error);
    if (entry == nullptr || SetAttribute(entry, "id", id) != XD_OK) return kFailed;
    if (!Append(*this, built, items, entry) || !Append(*this, built, built.Root(), items)) return kFailed;
    return Save(built.Document(), path) == XD_OK ? kOk : kFailed;
}

// Needs a document opened beforehand, and `path` may differ from the file it came from. The first
// failure skips the save, so the file keeps its content while the document in memory may already
// be changed.
uint32_t CXmlpxdLib::AddConvertMedia(const char* path, const char* id, const char* value)
{
    if (!IsBound()) return kNotBound;
    if (path == nullptr || id == nullptr || value == nullptr) return kBadParameter;
    if (document_ == nullptr) return kFailed;
    std::vector<PNODE> lists;
    SelectElements(nullptr, "convert_media_items", lists);  // none: saved unchanged
    uint32_t result = kOk;
    for (PNODE list : lists) {
        std::vector<PNODE> entries;
        // The result is not needed: a list without entries leaves `entries` empty, PickElement
        // then gives null, and a new entry is created.
        FindElements(list, "convert_media", entries);
        PNODE entry = PickElement(entries, "id", id);
        if (entry != nullptr) {
            if (SetElementValue(entry, value, 0) != XD_OK) result = kFailed;
        } else {
            int error = XD_OK;
            PNODE created = CreateElementWithValue(list, "convert_media", value, nullptr, 0, &error);
            if (created == nullptr || error != XD_OK || SetAttribute(created, "id", id) != XD_OK) result = kFailed;
            if (created != nullptr) DeleteNode(created);
        }
        Release(entries);
        if (result != kOk) break;
    }
    Release(lists);
    // Reached after both handle lists are released, so a failure can return directly.
    if (result != kOk) return result;
    return Save(document_, path) == XD_OK ? kOk : kFailed;
}
