/*
 * Edits and reads the quality and purpose entries of an HMI XML file through functions looked up
 * in an XML library at run time. Each of the three file operations opens an HmiDocument, selects
 * nodes by XPath and works on the tree in memory. The two editing operations change an "available"
 * list together with the elements it names, and call Save as their last step, so an earlier
 * failure returns its code with nothing serialized. The string helpers split, filter and rejoin
 * the comma-separated lists.
 */
#include "common/xml_access/hmi_xml_edits.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/foundation/string_conversion.h"
#include "common/model/keyword_tables.h"
#include "common/xml_access/xml_library.h"
#include "platform/profile.h"  // EqualsNoCase
#include "platform/text.h"

namespace {

// Expressions are formatted into a buffer of this many characters.
constexpr size_t kExpressionBufferChars = 512;

// Callers pass decltype of the library's declared function, which ties the pointer's type to the
// header. Each caller tests the result for null before using it.
template <class Function>
Function* Resolve(platform::DynamicLibrary& module, const char* name)
{
    return module.Function<Function>(name);
}

// What the operations read of a node record.
std::string ValueOf(const XPNODE* record)
{
    return record != nullptr && record->value != nullptr ? record->value : "";
}

// The quality type as an XPath string literal; nullopt when no literal can
// hold it (both quote kinds) or the expression would overflow its buffer.
std::optional<std::string> QualityExpression(const std::string& qualityType)
{
    // An XPath 1.0 literal has no escape for its own quote, so the other kind is chosen: a type
    // holding an apostrophe is wrapped in double quotes. A type holding both kinds fails the next
    // test.
    char quote = qualityType.find('\'') == std::string::npos ? '\'' : '"';
    if (qualityType.find(quote) != std::string::npos) return std::nullopt;
    std::string expression = "../printquality_rgb[@type=" + std::string(1, quote) + qualityType + quote + "]";
    // The length is counted in UTF-16 units, not bytes: 511 units pass and 512 are refused, which
    // leaves room for a terminator.
    if (platform::Utf16Length(expression) >= kExpressionBufferChars) return std::nullopt;
    return expression;
}

// One HMI file opened through the XPath interface for one operation; the
// document is closed before the library is freed.
class HmiDocument {
public:
    // The kind decides which functions Open looks up. Keep gets xpListGetNext but not xpReadNode,
    // and Edit and Read the reverse, so Next may be called just on a Keep document and Read just
    // on the other two.
    enum class Kind { Edit, Keep, Read };

    explicit HmiDocument(Kind kind) : kind_(kind) {}
    ~HmiDocument()
    {
        // Members are destroyed after this body, so module_ still holds the library while
        // closeDoc_ runs.
        if (document_ != nullptr) closeDoc_(document_);
    }
    HmiDocument(const HmiDocument&) = delete;
    HmiDocument& operator=(const HmiDocument&) = delete;

    int Open(const std::string& hmiPath)
    {
        if (hmiPath.empty()) return kHmiXmlBadArgument;
        module_ = LoadXmlLibrary();
        // The same failure has two codes: a library that does not load is a bad argument for Keep
        // and missing for the other kinds.
        if (!module_.IsLoaded()) return kind_ == Kind::Keep ? kHmiXmlBadArgument : kHmiXmlMissing;
        auto* createDoc = Resolve<decltype(::xpCreateDoc)>(module_, "xpCreateDoc");
        select_ = Resolve<decltype(::xpXPathSelectNodes)>(module_, "xpXPathSelectNodes");
        if (kind_ != Kind::Keep) readNode_ = Resolve<decltype(::xpReadNode)>(module_, "xpReadNode");
        modify_ = Resolve<decltype(::xpModifyNode)>(module_, "xpModifyNode");
        serialize_ = Resolve<decltype(::xpSerializeDoc)>(module_, "xpSerializeDoc");
        auto* closeDoc = Resolve<decltype(::xpCloseDoc)>(module_, "xpCloseDoc");
        if (kind_ == Kind::Keep) listNext_ = Resolve<decltype(::xpListGetNext)>(module_, "xpListGetNext");
        // Checked before the document is created, so the wrappers below can call their pointers
        // untested once Open has succeeded.
        if (createDoc == nullptr || select_ == nullptr || (kind_ != Kind::Keep && readNode_ == nullptr) ||
            modify_ == nullptr || serialize_ == nullptr || closeDoc == nullptr ||
            (kind_ == Kind::Keep && listNext_ == nullptr))
            return kHmiXmlBadArgument;
        if (!StringToWString(hmiPath, path_)) return kHmiXmlBadArgument;
        XPHANDLE root = nullptr;
        int error = createDoc(&document_, &root, path_.c_str(), 0, 0, 0);
        // Set before the error check: if creation fails but still yields a document, the
        // destructor closes it. Without a document, closeDoc_ stays null and is not called.
        if (document_ != nullptr) closeDoc_ = closeDoc;
        if (error != XD_OK || document_ == nullptr || root == nullptr) return kHmiXmlMissing;
        root_ = root;
        return kHmiXmlOk;
    }

    platform::DynamicLibrary& Module() { return module_; }
    const std::string& Path() const { return path_; }
    XPHANDLE Root() const { return root_; }

    XPHANDLE Select(XPHANDLE context, const std::string& expression)
    {
        return select_(context, expression.c_str(), nullptr);
    }
    XPHANDLE Next(XPHANDLE item) { return listNext_(item); }
    // A failed read and an absent record both come back as null, so callers need a single test.
    const XPNODE* Read(XPHANDLE item)
    {
        const XPNODE* record = nullptr;
        return readNode_(item, &record) == XD_OK ? record : nullptr;
    }
    // Carries over the name from the record read earlier and replaces the value. The change counts
    // as done when the library hands back the same node.
    bool SetText(XPHANDLE item, const XPNODE* read, const std::string& text)
    {
        XPNODE record{};
        record.name = read != nullptr ? read->name : nullptr;
        record.value = text.c_str();
        return modify_(item, &record, XP_SET_VALUE) == item;
    }
    bool Remove(XPHANDLE item) { return modify_(item, nullptr, XP_REMOVE_NODE) != nullptr; }
    int Save() { return serialize_(document_, path_.c_str(), 0, 0, 1) == XD_OK ? kHmiXmlOk : kHmiXmlRefused; }

private:
    Kind kind_;
    platform::DynamicLibrary module_;
    std::string path_;
    XPHANDLE document_ = nullptr;
    XPHANDLE root_ = nullptr;
    decltype(::xpCloseDoc)* closeDoc_ = nullptr;
    decltype(::xpXPathSelectNodes)* select_ = nullptr;
    decltype(::xpReadNode)* readNode_ = nullptr;
    decltype(::xpModifyNode)* modify_ = nullptr;
    decltype(::xpSerializeDoc)* serialize_ = nullptr;
    decltype(::xpListGetNext)* listNext_ = nullptr;
};

// Takes the quality out of one mode in two places: the comma list and the element that describes
// it. The list in memory is already changed when the element turns out to be missing, so the
// caller must not save after an error.
int RemoveQualityFromMode(HmiDocument& hmi, const char* modeExpression, const std::string& qualityType)
{
    XPHANDLE mode = hmi.Select(hmi.Root(), modeExpression);
    if (mode == nullptr) return kHmiXmlMissing;
    XPHANDLE list = hmi.Select(mode, ".//availableprintquality_rgb");
    if (list == nullptr) return kHmiXmlMissing;
    const XPNODE* record = hmi.Read(list);
    if (record == nullptr) return kHmiXmlMissing;
    std::vector<std::string> qualities;
    SplitString(ValueOf(record), ',', qualities);
    // A quality this mode does not list is not removed: reporting success
    // would tell the caller the file changed when it did not.
    if (!RemoveStringFromList(qualities, qualityType)) return kHmiXmlMissing;
    std::string joined;
    JoinWithComma(qualities, joined);
    if (!hmi.SetText(list, record, joined)) return kHmiXmlRefused;
    std::optional<std::string> expression = QualityExpression(qualityType);
    // The expression begins with "..", so it is evaluated from the list node and finds qualities
    // under the list's parent.
    XPHANDLE quality = expression ? hmi.Select(list, *expression) : nullptr;
    if (quality == nullptr) return kHmiXmlMissing;
    return hmi.Remove(quality) ? kHmiXmlOk : kHmiXmlRefused;
}

// Purpose 1 has no name here and gives null like any unknown number; KeepOnlySelectedQuality turns
// that into a bad argument before opening the file.
const char* PurposeName(int32_t purpose)
{
    switch (purpose) {
    case 0: return "photo";
    case 2: return "cad";
    case 3: return "fluorescence";
    default: return nullptr;
    }
}

// Below `parent`: narrows the list `listExpression` to `type`, then keeps
// the elements `itemExpression` whose type is `type` (or "all"), passing
// each to `onKept`, and removes the others.
template <class OnKept>
int KeepOnlyType(HmiDocument& hmi, XPHANDLE parent, const char* listExpression, const char* itemExpression,
                 const std::string& type, OnKept onKept)
{
    XPHANDLE list = hmi.Select(parent, listExpression);
    // Narrowing comes first and fails when the list does not offer the type, so no element below
    // this parent is removed for a type it lacks.
    if (list == nullptr || !NarrowAvailableList(hmi.Module(), list, type)) return kHmiXmlMissing;
    XPHANDLE item = hmi.Select(parent, itemExpression);
    // At least one element must exist; a list without elements counts as missing rather than as
    // nothing to do.
    if (item == nullptr) return kHmiXmlMissing;
    while (item != nullptr) {
        XPHANDLE next = hmi.Next(item);  // taken before the item may go
        bool matches = false;
        if (!MatchesTypeAttribute(hmi.Module(), item, type, matches)) return kHmiXmlMissing;
        if (matches) {
            // An error from the callback ends the walk and is passed out, so a failure in a nested
            // level reaches the operation that would save.
            int result = onKept(item);
            if (result != kHmiXmlOk) return result;
        } else if (!hmi.Remove(item)) {
            return kHmiXmlMissing;
        }
        item = next;
    }
    return kHmiXmlOk;
}

// Nests the same step twice: first the mode's purposes are reduced, then the qualities inside each
// purpose that stays. A purpose of type "all" stays too, so its qualities must also offer the
// chosen type.
int KeepPurposeOfMode(HmiDocument& hmi, XPHANDLE mode, const std::string& purposeName,
                      const std::string& qualityType)
{
    return KeepOnlyType(hmi, mode, ".//availableprint_purpose", ".//print_purpose", purposeName,
                        [&](XPHANDLE purpose) {
                            return KeepOnlyType(hmi, purpose, ".//availableprintquality_rgb", ".//printquality_rgb",
                                                qualityType, [](XPHANDLE) { return int{kHmiXmlOk}; });
                        });
}

}  // namespace

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty entry. Parts
// are appended, so a caller wanting just these passes an empty vector.
void SplitString(const std::string& text, char separator, std::vector<std::string>& out)
{
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Drops each entry equal to the text, duplicates included, and tells whether there was one. The
// comparison is exact: no trimming and no folding of case.
bool RemoveStringFromList(std::vector<std::string>& list, const std::string& text)
{
    return std::erase(list, text) > 0;
}

// Appends to out without clearing it, so it must start empty to hold just the list. An empty list
// adds nothing.
void JoinWithComma(const std::vector<std::string>& list, std::string& out)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        out += list[i];
    }
}

// Reduces a list to one value and makes that value its default: "1,2,3" narrowed to "2" becomes
// "2" with default "2". The node must have a "default" attribute, or the call fails after the text
// has already changed.
bool NarrowAvailableList(platform::DynamicLibrary& module, XPHANDLE listNode, const std::string& value)
{
    auto* readNode = Resolve<decltype(::xpReadNode)>(module, "xpReadNode");
    auto* getAttribute = Resolve<decltype(::xpGetAttribute)>(module, "xpGetAttribute");
    auto* modify = Resolve<decltype(::xpModifyNode)>(module, "xpModifyNode");
    if (readNode == nullptr || getAttribute == nullptr || modify == nullptr) return false;
    const XPNODE* read = nullptr;
    if (readNode(listNode, &read) != XD_OK || read == nullptr) return false;
    std::vector<std::string> entries;
    SplitString(ValueOf(read), ',', entries);
    // An exact match on whole entries, so "1" is not found in "10,11", nor "2" in "1, 2", where
    // the entry keeps its space.
    if (std::find(entries.begin(), entries.end(), value) == entries.end()) return false;
    XPNODE record{};
    record.name = read->name;
    record.value = value.c_str();
    if (modify(listNode, &record, XP_SET_VALUE) != listNode) return false;
    XPHANDLE attribute = getAttribute(listNode, "default");
    if (attribute == nullptr) return false;
    // The record is reused: its value still points to the chosen value, and just the name changes
    // to that of the attribute.
    record.name = "default";
    return modify(attribute, &record, XP_SET_VALUE) == attribute;
}

// The return value tells whether the type could be read, and matches tells whether it fits. A node
// without the attribute is therefore an error, not a mismatch, and KeepOnlyType stops instead of
// removing it.
bool MatchesTypeAttribute(platform::DynamicLibrary& module, XPHANDLE node, const std::string& text, bool& matches)
{
    matches = false;
    auto* getAttribute = Resolve<decltype(::xpGetAttribute)>(module, "xpGetAttribute");
    auto* readNode = Resolve<decltype(::xpReadNode)>(module, "xpReadNode");
    if (getAttribute == nullptr || readNode == nullptr) return false;
    XPHANDLE attribute = getAttribute(node, "type");
    const XPNODE* record = nullptr;
    if (attribute == nullptr || readNode(attribute, &record) != XD_OK || record == nullptr) return false;
    std::string type = ValueOf(record);
    matches = platform::EqualsNoCase(type, text) || platform::EqualsNoCase(type, "all");
    return true;
}

int RemovePrintQuality(const std::string& hmiPath, const std::string& qualityType)
{
    HmiDocument hmi(HmiDocument::Kind::Edit);
    int result = hmi.Open(hmiPath);
    if (result != kHmiXmlOk) return result;
    // Both modes must exist and list the quality. If the colour mode is edited and the monochrome
    // one fails, the function returns before Save and the edit is dropped with the document.
    for (const char* mode : {".//printcolormode[@type='color']", ".//printcolormode[@type='monochrome']"}) {
        result = RemoveQualityFromMode(hmi, mode, qualityType);
        if (result != kHmiXmlOk) return result;
    }
    return hmi.Save();
}

int KeepOnlySelectedQuality(const std::string& hmiPath, int32_t purpose, int32_t qualityIndex)
{
    if (hmiPath.empty()) return kHmiXmlBadArgument;
    const char* purposeName = PurposeName(purpose);
    if (purposeName == nullptr) return kHmiXmlBadArgument;
    // The type is the zero-based index plus one, so index 0 selects "1". Widening to 64 bits first
    // keeps the addition from overflowing at the largest int32_t.
    const std::string qualityType = std::to_string(static_cast<int64_t>(qualityIndex) + 1);
    HmiDocument hmi(HmiDocument::Kind::Keep);
    int result = hmi.Open(hmiPath);
    if (result != kHmiXmlOk) return result;
    XPHANDLE mode = hmi.Select(hmi.Root(), ".//printcolormode");
    if (mode == nullptr) return kHmiXmlMissing;
    // Modes themselves are not removed, so the next one can be taken after the work on the current
    // one. A single mode lacking the purpose or quality fails the whole operation.
    for (; mode != nullptr; mode = hmi.Next(mode)) {
        result = KeepPurposeOfMode(hmi, mode, purposeName, qualityType);
        if (result != kHmiXmlOk) return result;
    }
    return hmi.Save();
}

int ReadDefaultPrintPurpose(const std::string& hmiPath, CHmiInfoBase& item)
{
    HmiDocument hmi(HmiDocument::Kind::Read);
    int result = hmi.Open(hmiPath);
    if (result != kHmiXmlOk) return result;
    XPHANDLE mode = hmi.Select(hmi.Root(), ".//printcolormode[@type='color']");
    // The fallback to a mode of type "all" applies just to a file named HMI2.xml, in either case
    // of letters; with another name, a missing colour mode ends the read.
    if (mode == nullptr && platform::EqualsNoCase(std::filesystem::path(hmi.Path()).filename().string(), "HMI2.xml"))
        mode = hmi.Select(hmi.Root(), ".//printcolormode[@type='all']");
    if (mode == nullptr) return kHmiXmlMissing;
    XPHANDLE list = hmi.Select(mode, ".//availableprint_purpose");
    if (list == nullptr) return kHmiXmlMissing;
    const XPNODE* record = hmi.Read(list);
    if (record == nullptr) return kHmiXmlMissing;
    const XPATTRIBUTE* defaultAttribute = nullptr;
    // Stops at the first attribute named "default", whatever its letter case; attributes without a
    // name are passed over.
    for (int32_t i = 0; i < record->attributeCount && defaultAttribute == nullptr; ++i) {
        if (record->attributes[i].name != nullptr && platform::EqualsNoCase(record->attributes[i].name, "default"))
            defaultAttribute = &record->attributes[i];
    }
    if (defaultAttribute == nullptr || defaultAttribute->value == nullptr) return kHmiXmlMissing;
    for (const PrintPurposeMaskRow& row : PrintPurposeMaskTable) {
        if (row.name == defaultAttribute->value) {
            // The caller's item is written just on a match, so with any other return it keeps its
            // earlier value.
            item = CPrintPurpose(row.id);
            return kHmiXmlOk;
        }
    }
    return kHmiXmlMissing;
}
