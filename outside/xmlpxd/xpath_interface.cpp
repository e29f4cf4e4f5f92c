// The XPath interface: the document owns every item, selection and node
// record it hands out, and xpCloseDoc frees them all at once.
#include <libxml/tree.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "outside/xmlpxd/xml_engine.h"
#include "platform/export.h"

using xmlpxd::Guarded;

namespace {

// Stamped into each XpObject and compared by StateOf before a handle's other fields are used, so a
// pointer to something else is very likely turned down.
constexpr uint32_t kXpMagic = 0x58504f42;  // "XPOB"

struct XpState;

}  // namespace

// One type stands behind both kinds of handle, the document and the items found in it. Each
// carries a pointer to the shared state, so a call can start from either kind.
struct XpObject {
    uint32_t magic = kXpMagic;
    bool isDocument = false;
    XpState* state = nullptr;
    xmlNodePtr node = nullptr;
    // The following match of the same selection, null at its end; every match carries the full
    // number in listCount.
    XpObject* next = nullptr;
    int listCount = 0;
};

namespace {

// Everything a document hands out lives here until the state is deleted. The containers are deques
// because adding at the end of a deque leaves existing elements where they are: handles, records
// and string pointers already given out stay valid. A vector would move them as it grows, and
// short strings would change address with it.
struct XpState {
    explicit XpState(xmlDocPtr doc) : core(doc)
    {
        document.isDocument = true;
        document.state = this;
        // The document node doubles as the context node, so an expression run on the document
        // handle starts above the root element.
        document.node = reinterpret_cast<xmlNodePtr>(doc);
        document.listCount = 1;
    }

    XpObject document;
    xmlpxd::DocumentCore core;
    int lastError = XD_OK;
    std::deque<XpObject> items;
    std::deque<std::string> texts;
    std::deque<std::vector<XPATTRIBUTE>> attributeLists;
    std::deque<XPNODE> records;

    XpObject* NewItem(xmlNodePtr node, int listCount)
    {
        XpObject& item = items.emplace_back();
        item.state = this;
        item.node = node;
        item.listCount = listCount;
        return &item;
    }

    const char* Keep(std::string text) { return texts.emplace_back(std::move(text)).c_str(); }
};

// Accepts an item as well as the document handle, since both lead to the same state; null or a
// wrong magic gives null.
XpState* StateOf(XPHANDLE handle)
{
    if (handle == nullptr || handle->magic != kXpMagic) return nullptr;
    return handle->state;
}

// Runs one call on a document: its result code becomes the last error.
template <class Body>
int Run(XpState* state, Body&& body)
{
    int code = Guarded(std::forward<Body>(body));
    state->lastError = code;
    return code;
}

// Takes a snapshot: names and values are copied, so later edits do not change a record already
// read, and reading again makes a new one.
const XPNODE* ReadRecord(XpState& state, xmlNodePtr node)
{
    XPNODE& record = state.records.emplace_back();
    record = XPNODE{};
    if (xmlpxd::IsElement(node)) {
        record.name = state.Keep(xmlpxd::QualifiedName(node));
        std::string value = xmlpxd::NodeValue(node);
        // An element without text gets a null value, while an empty attribute below gets "". The
        // text includes that of descendants: `<a>x<b>y</b></a>` reads as "xy".
        record.value = value.empty() ? nullptr : state.Keep(std::move(value));
        auto& pairs = state.attributeLists.emplace_back();
        for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
            auto* attrNode = reinterpret_cast<xmlNodePtr>(attr);
            pairs.push_back({state.Keep(xmlpxd::QualifiedName(attrNode)), state.Keep(xmlpxd::NodeValue(attrNode))});
        }
        record.attributeCount = static_cast<int32_t>(pairs.size());
        // Taken only after the loop, because push_back may move the array while it grows.
        record.attributes = pairs.empty() ? nullptr : pairs.data();
    } else if (xmlpxd::IsAttribute(node)) {
        record.name = state.Keep(xmlpxd::QualifiedName(node));
        record.value = state.Keep(xmlpxd::NodeValue(node));
    } else {
        record.name = state.Keep("");
        record.value = state.Keep(xmlpxd::NodeValue(node));
    }
    return &record;
}

// A null array is accepted only with a count of 0. The name is not checked here; AppendNewElement
// refuses a null or malformed one.
bool IsUsableRecord(const XPNODE* record)
{
    return record != nullptr && record->attributeCount >= 0 &&
           (record->attributeCount == 0 || record->attributes != nullptr);
}

int AddChild(XpState& state, xmlNodePtr parent, const XPNODE& record, xmlNodePtr* created)
{
    // All pairs are checked before anything is created, so a malformed name or value leaves the
    // tree untouched.
    for (int32_t i = 0; i < record.attributeCount; ++i) {
        const XPATTRIBUTE& pair = record.attributes[i];
        if (!xmlpxd::IsQualifiedName(pair.name) || (pair.value != nullptr && !xmlpxd::IsXmlText(pair.value)))
            return XD_BAD_PARAMETER;
    }
    // With no namespace URI given, a prefix in the name must already be bound at the parent, and a
    // name without one takes the default namespace in scope there.
    int code = xmlpxd::AppendNewElement(parent, record.name, nullptr, record.value, created);
    if (code != XD_OK) return code;
    for (int32_t i = 0; i < record.attributeCount && code == XD_OK; ++i) {
        const XPATTRIBUTE& pair = record.attributes[i];
        // A null value is written as "", since SetAttributeValue refuses null. It can still fail
        // on names that passed the first loop, such as an unbound prefix or "xmlns"; hence the
        // undo below.
        code = xmlpxd::SetAttributeValue(*created, pair.name, pair.value != nullptr ? pair.value : "");
    }
    if (code != XD_OK) {
        state.core.Detach(*created);  // no half-built element stays behind
        *created = nullptr;
    }
    return code;
}

}  // namespace

TVL_C_EXPORT int xpCreateDoc(XPHANDLE* document, XPHANDLE* root, const char* path, int /*reserved1*/,
                             int /*reserved2*/, int /*reserved3*/)
{
    if (document != nullptr) *document = nullptr;
    if (root != nullptr) *root = nullptr;
    if (document == nullptr) return XD_BAD_PARAMETER;
    // Guarded rather than Run: until a state exists there is nowhere to keep a last error, so only
    // the return code tells what failed.
    return Guarded([&] {
        int code = XD_OK;
        xmlDocPtr doc = xmlpxd::ParseOutsideFile(path, &code);
        if (doc == nullptr) return code;
        std::unique_ptr<XpState> state;
        try {
            state = std::make_unique<XpState>(doc);
        } catch (...) {
            xmlFreeDoc(doc);
            throw;
        }
        XpObject* rootItem = state->NewItem(xmlDocGetRootElement(doc), 1);
        *document = &state->document;
        if (root != nullptr) *root = rootItem;
        // From here the caller owns the state through its handle, until xpCloseDoc.
        state.release();
        return XD_OK;
    });
}

TVL_C_EXPORT int xpCloseDoc(XPHANDLE document)
{
    XpState* state = StateOf(document);
    if (state == nullptr) return XD_BAD_PARAMETER;
    state->document.magic = 0;
    for (XpObject& item : state->items) item.magic = 0;
    // The destructor of DocumentCore frees the tree and the parked nodes; the handles, records and
    // texts go with the deques.
    delete state;
    return XD_OK;
}

// Null means either a failure or no match; xpGetLastError tells them apart, giving XD_OK when
// nothing matched.
TVL_C_EXPORT XPHANDLE xpXPathSelectNodes(XPHANDLE context, const char* xpath, const char* namespaces)
{
    XpState* state = StateOf(context);
    if (state == nullptr) return nullptr;
    XpObject* first = nullptr;
    Run(state, [&] {
        std::vector<xmlpxd::NamespaceBinding> declared;
        if (!xmlpxd::ParseNamespaceDeclarations(namespaces, declared)) return XD_BAD_PARAMETER;
        std::vector<xmlNodePtr> selected;
        int code = xmlpxd::SelectNodeList(state->core.Doc(), context->node, xpath, declared, selected);
        if (code != XD_OK) return code;
        XpObject* previous = nullptr;
        for (xmlNodePtr node : selected) {
            // Three matches give three items chained in document order, each with listCount 3.
            XpObject* item = state->NewItem(node, static_cast<int>(selected.size()));
            if (previous != nullptr) previous->next = item;
            if (first == nullptr) first = item;
            previous = item;
        }
        return XD_OK;
    });
    // An exception part way through the loop would leave `first` on an incomplete chain, so it is
    // dropped.
    if (state->lastError != XD_OK) first = nullptr;
    return first;
}

TVL_C_EXPORT int xpGetLastError(XPHANDLE document)
{
    XpState* state = StateOf(document);
    return state != nullptr ? state->lastError : XD_BAD_PARAMETER;
}

TVL_C_EXPORT XPHANDLE xpListGetNext(XPHANDLE item)
{
    XpState* state = StateOf(item);
    if (state == nullptr) return nullptr;
    // Clearing the error lets a caller read null as the end of the list, not as a failure of an
    // earlier call.
    state->lastError = XD_OK;
    return item->next;
}

TVL_C_EXPORT int xpListGetCount(XPHANDLE item)
{
    XpState* state = StateOf(item);
    if (state == nullptr) return 0;
    state->lastError = XD_OK;
    return item->listCount;
}

TVL_C_EXPORT int xpReadNode(XPHANDLE item, const XPNODE** record)
{
    if (record != nullptr) *record = nullptr;
    XpState* state = StateOf(item);
    if (state == nullptr) return XD_BAD_PARAMETER;
    return Run(state, [&] {
        // Checked inside Run so that a refusal also becomes the last error.
        if (record == nullptr || item->isDocument || item->node == nullptr) return XD_BAD_PARAMETER;
        *record = ReadRecord(*state, item->node);
        return XD_OK;
    });
}

TVL_C_EXPORT XPHANDLE xpGetAttribute(XPHANDLE item, const char* name)
{
    XpState* state = StateOf(item);
    if (state == nullptr) return nullptr;
    XpObject* found = nullptr;
    Run(state, [&] {
        if (name == nullptr || !xmlpxd::IsElement(item->node)) return XD_BAD_PARAMETER;
        for (xmlAttrPtr attr = item->node->properties; attr != nullptr; attr = attr->next) {
            auto* attrNode = reinterpret_cast<xmlNodePtr>(attr);
            // Compares the name as written, prefix included: "p:id" does not find an attribute
            // "q:id" even if both prefixes stand for the same namespace.
            if (xmlpxd::QualifiedName(attrNode) == name) {
                found = state->NewItem(attrNode, 1);
                return XD_OK;
            }
        }
        return XD_NOT_FOUND;
    });
    return state->lastError == XD_OK ? found : nullptr;
}

TVL_C_EXPORT XPHANDLE xpModifyNode(XPHANDLE item, const XPNODE* record, int operation)
{
    XpState* state = StateOf(item);
    if (state == nullptr) return nullptr;
    XpObject* result = nullptr;
    Run(state, [&] {
        if (item->isDocument || item->node == nullptr) return XD_BAD_PARAMETER;
        switch (operation) {
        case XP_REMOVE_NODE: {
            int code = xmlpxd::RemoveFromDocument(state->core, item->node);
            // The same handle comes back and stays usable, because the node is parked rather than
            // freed. Removing it a second time gives XD_NOT_FOUND.
            if (code == XD_OK) result = item;
            return code;
        }
        case XP_SET_VALUE: {
            if (record == nullptr) return XD_BAD_PARAMETER;
            const char* value = record->value != nullptr ? record->value : "";
            // For an element all children are replaced, nested elements too, and "" leaves it
            // empty. A text node also goes to ReplaceContent, which refuses it with
            // XD_BAD_PARAMETER.
            int code = xmlpxd::IsAttribute(item->node) ? xmlpxd::SetAttributeNodeValue(item->node, value)
                                                        : xmlpxd::ReplaceContent(state->core, item->node, value);
            if (code == XD_OK) result = item;
            return code;
        }
        case XP_ADD_CHILD: {
            if (!IsUsableRecord(record) || !xmlpxd::IsElement(item->node)) return XD_BAD_PARAMETER;
            xmlNodePtr created = nullptr;
            int code = AddChild(*state, item->node, *record, &created);
            // The new element gets an item of its own, a list of one, so it can be the parent of
            // the next XP_ADD_CHILD.
            if (code == XD_OK) result = state->NewItem(created, 1);
            return code;
        }
        default:
            return XD_BAD_PARAMETER;
        }
    });
    return state->lastError == XD_OK ? result : nullptr;
}

TVL_C_EXPORT int xpSerializeDoc(XPHANDLE document, const char* path, int /*reserved1*/, int /*reserved2*/,
                                int format)
{
    XpState* state = StateOf(document);
    if (state == nullptr) return XD_BAD_PARAMETER;
    // Any nonzero `format` asks for formatted output; the result is both returned and kept as the
    // last error.
    return Run(state, [&] { return xmlpxd::SaveDocument(state->core.Doc(), path, format != 0); });
}
