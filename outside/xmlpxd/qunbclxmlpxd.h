/* Public interface of the XML document library (libqunbclxmlpxd.so).
 *
 * Two interfaces over one engine:
 *   - the element interface: documents and node handles that the caller
 *     releases one by one (DeleteNode, DeleteDoc);
 *   - the XPath interface ("xp" prefix): a document whose items and node
 *     records the library keeps until xpCloseDoc.
 *
 * Texts are UTF-8 and NUL-terminated. Every length and capacity of a text is
 * counted in bytes without the terminator. A text handed to the library must
 * be valid UTF-8 made of characters that XML allows, and a name a valid XML
 * qualified name; anything else is refused with XD_BAD_PARAMETER. Texts
 * passed in are only read; texts coming back are copied into the caller's
 * buffer (element interface) or stay the library's (XPath interface).
 *
 * Documents are always parsed as coming from outside: no network access, no
 * loading of external DTDs or entities, no entity substitution. A document
 * that declares entities or names an external DTD is refused with
 * XD_NOT_WELL_FORMED, and nothing outside the document is read.
 *
 * Saving writes a temporary file beside the target and renames it over the
 * target, so a failed save leaves the previous file as it was.
 *
 * Selections are XPath 1.0. The namespace prefixes in scope at the context
 * element (the root element for a document) are bound for the expression;
 * the XPath interface may add its own declarations. A selection hands out
 * elements, attributes and text nodes in document order; other kinds of
 * nodes that an expression selects are left out. */
#ifndef QUNBCL_XMLPXD_H
#define QUNBCL_XMLPXD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: the `error` out-arguments and int results. Callers rely on
 * 0, 2 and 4; every other value is a failure. */
#define XD_OK 0
#define XD_FAILED 1              /* any failure not named below */
#define XD_BAD_PARAMETER 2       /* null, wrong kind of handle, bad text or name, bad expression */
#define XD_NO_MEMORY 3
#define XD_NOT_FOUND 4           /* nothing selected; node not in its document */
#define XD_NOT_WELL_FORMED 5     /* not well-formed XML, or refused DTD content */
#define XD_FILE_ERROR 6          /* a file cannot be read or written */
#define XD_NOT_SUPPORTED 7       /* a function kept only so that bindings find it */
#define XD_BUFFER_TOO_SMALL 8    /* the text was cut to fit; the full length is returned */
#define XD_DOCUMENT_CLOSED 9     /* the node's document was released already */

/* ---- Element interface ------------------------------------------------
 *
 * Handles. A document handle comes from CreateDocByBin, CreateDocByFile or
 * CreateNewDoc and is released with DeleteDoc. Every node handle returned
 * (by a selection, creation, copy, child or attribute list, or AppendChild)
 * is a separate object released with DeleteNode; releasing it never changes
 * the document. Release node handles before their document: a node handle
 * that outlives its document only answers XD_DOCUMENT_CLOSED.
 *
 * Nodes taken out of a document (RemoveElement, SetElementValue replacing
 * children) and copies never appended stay valid until DeleteDoc frees them
 * with the document.
 *
 * Value of a node: an element's text content (all text below it, as the
 * XPath string value), an attribute's value, a text node's text. */

typedef struct XdDocument* PXDDOC;
typedef struct XdNode* PNODE;

/* Parses `size` bytes of XML text. `reserved` is 0. */
PXDDOC CreateDocByBin(const void* xml, size_t size, int reserved, int* error);
PXDDOC CreateDocByFile(const char* path, int* error);
/* A new document holding one empty root element `rootName`. */
PXDDOC CreateNewDoc(const char* rootName, int reserved1, int reserved2, int* error);
/* Releases the document and every node taken out of it. 0 or 2. */
int DeleteDoc(PXDDOC document);
/* Writes the document to `path` (UTF-8 unless the parsed text declared
 * another encoding). 0, 2 or XD_FILE_ERROR. */
int Save(PXDDOC document, const char* path);
/* Releases one node handle of any kind; the document stays as it is. */
int DeleteNode(PNODE node);

PNODE GetDocumentElement(PXDDOC document, int* error);

/* A new element appended as the last child of `parent`. `qualifiedName`
 * may carry a prefix. With a namespace URI the element is in that
 * namespace: a declaration in scope that binds the prefix to the URI is
 * reused, otherwise the element declares it. Without a URI (null or empty)
 * the element takes the namespace its name has in that place (a prefix
 * must then be bound in scope). */
PNODE CreateElement(PNODE parent, const char* qualifiedName, const char* namespaceUri, int* error);
/* As CreateElement, the element holding `text` as its value. `reserved` is 0. */
PNODE CreateElementWithValue(PNODE parent, const char* qualifiedName, const char* text,
                             const char* namespaceUri, int reserved, int* error);

/* Child elements (GetAllChildElements) or attributes (GetAttributes) of an
 * element. Returns their number. Given an array, stores handles of at most
 * `capacity` of them in document order and sets `*written` (may be null)
 * to the number stored. */
unsigned int GetAllChildElements(PNODE element, PNODE* nodes, unsigned int capacity, unsigned int* written,
                                 int* error);
unsigned int GetAttributes(PNODE element, PNODE* nodes, unsigned int capacity, unsigned int* written,
                           int* error);

/* A copy of the element that belongs to the same document and is in no
 * tree until appended: with `deep` non-zero all its content, else the
 * element with its attributes only. */
PNODE CloneElement(PNODE element, int deep, int* error);
/* Moves `child` (an element of the same document, not an ancestor of
 * `parent`) to the end of `parent`'s children; returns a new handle of it. */
PNODE AppendChild(PNODE parent, PNODE child, int* error);
/* Takes the element out of its document. 0; 4 when it is in no tree; 2 for
 * the root element. */
int RemoveElement(PNODE element);

/* Text results: returns the length of the text. Given a buffer of
 * `capacity` bytes, copies the text and a NUL; when it does not fit, the
 * longest whole-character prefix that fits is stored, `*error` is
 * XD_BUFFER_TOO_SMALL and the full length is still returned. */
size_t GetElementName(PNODE node, char* buffer, size_t capacity, int* error);
size_t GetElementValue(PNODE node, char* buffer, size_t capacity, int* error);
size_t GetAttributeName(PNODE attribute, char* buffer, size_t capacity, int* error);
size_t GetAttributeValue(PNODE attribute, char* buffer, size_t capacity, int* error);

/* Replaces the element's content by `text`; the element then has no
 * children but that text. `flag` is accepted and has no effect: the text is
 * always stored as character data. */
int SetElementValue(PNODE element, const char* text, int flag);
/* Sets the value of an attribute node. 4 when the attribute was removed. */
int PutAttributeValue(PNODE attribute, const char* text);
/* Sets (adds or replaces) the attribute `name` of the element; a prefixed
 * name needs its prefix bound in scope. */
int SetAttribute(PNODE element, const char* name, const char* text);

/* XPath selection with the document node (SelectNodes) or an element
 * (SelectNodesInElement) as context. 0 when something was selected, 4 when
 * nothing was, 2 for a bad expression or one whose result is no node set.
 * With a null array `*count` is the number of matches; with an array at
 * most `capacity` handles are stored in document order and `*count` is the
 * number stored. */
int SelectNodes(PXDDOC document, const char* expression, PNODE* nodes, unsigned int capacity,
                unsigned int* count);
int SelectNodesInElement(PNODE element, const char* expression, PNODE* nodes, unsigned int capacity,
                         unsigned int* count);

/* Kept so that bindings that resolve the whole set find them; each answers
 * XD_NOT_SUPPORTED (through `*error` where it has one) and changes nothing. */
int GetXMLandAppDataBin(PXDDOC document, void* buffer, size_t capacity, size_t* size);
int GetAppData(PXDDOC document, void* buffer, size_t capacity, size_t* size);
int SetAppData(PXDDOC document, const void* data, size_t size);
unsigned int GetElementsByElementName(PNODE element, const char* name, PNODE* nodes, unsigned int capacity,
                                      unsigned int* written, int* error);
PNODE GetFirstChild(PNODE node, int* error);
PNODE GetNextSibling(PNODE node, int* error);
PNODE GetParentNode(PNODE node, int* error);
int ReplaceChild(PNODE parent, PNODE newChild, PNODE oldChild);
size_t GetElementText(PNODE node, char* buffer, size_t capacity, int* error);
int NodeHasCData(PNODE node, int* error);
int RemoveAttribute(PNODE element, const char* name);

/* ---- XPath interface ---------------------------------------------------
 *
 * One handle type serves the document and its items. An item is one
 * selected node; a selection is a list of items reached from its first
 * item with xpListGetNext. The library owns every item, list and node
 * record and frees them all with xpCloseDoc; none is released on its own.
 * Wherever a document is asked for, any item of that document serves as
 * well, so callers may hand in either handle that xpCreateDoc gives. */

typedef struct XpObject* XPHANDLE;

typedef struct XPATTRIBUTE {
    const char* name;
    const char* value;
} XPATTRIBUTE;

/* A node as read (xpReadNode) or to be written (xpModifyNode). */
typedef struct XPNODE {
    const char* name;                /* qualified name */
    const char* value;               /* text; null when the node has none */
    int32_t reserved1;               /* 0 */
    int32_t reserved2;               /* 0 */
    int32_t attributeCount;
    const XPATTRIBUTE* attributes;   /* attributeCount pairs */
    int32_t reserved3;               /* 0 */
} XPNODE;

/* Operations of xpModifyNode. */
#define XP_REMOVE_NODE 4642      /* take the item's node out of the document */
#define XP_SET_VALUE 13368       /* the node's value becomes record->value */
#define XP_ADD_CHILD 31072       /* append an element built from the record */

/* Opens the file: `*document` receives the document, `*root` an item of its
 * root element. The three reserved arguments are 0. 0 or an XD_ code. */
int xpCreateDoc(XPHANDLE* document, XPHANDLE* root, const char* path, int reserved1, int reserved2,
                int reserved3);
/* Frees the document with every item and record it handed out. */
int xpCloseDoc(XPHANDLE document);
/* Selects with `context` as context node: the document node for a document
 * handle, the item's node for an item. `namespaces` is null or a text of
 * declarations `xmlns:p="uri"` separated by white space (single or double
 * quotes), which are bound besides the prefixes in scope at the context
 * node. Returns the first item, or null when nothing was selected or the
 * call failed (xpGetLastError tells which). */
XPHANDLE xpXPathSelectNodes(XPHANDLE context, const char* xpath, const char* namespaces);
/* The result code of the last call on this document: 0 when it succeeded. */
int xpGetLastError(XPHANDLE document);
XPHANDLE xpListGetNext(XPHANDLE item);
/* The number of items in the selection the item belongs to. */
int xpListGetCount(XPHANDLE item);
/* Reads the item's node: `*record` points to a record that the library
 * keeps until xpCloseDoc. */
int xpReadNode(XPHANDLE item, const XPNODE** record);
/* The attribute `name` (exact) of the item's element as an item, or null. */
XPHANDLE xpGetAttribute(XPHANDLE item, const char* name);
/* XP_REMOVE_NODE (record may be null): returns the item, null on failure.
 * XP_SET_VALUE: the element's content or the attribute's value becomes
 * record->value (null: empty); returns the item.
 * XP_ADD_CHILD: appends an element named record->name with record->value
 * as its text and the record's attributes; returns the new item. */
XPHANDLE xpModifyNode(XPHANDLE item, const XPNODE* record, int operation);
/* Writes the document to `path`; `format` non-zero indents element-only
 * content. 0 or an XD_ code. */
int xpSerializeDoc(XPHANDLE document, const char* path, int reserved1, int reserved2, int format);

#ifdef __cplusplus
}
#endif

#endif /* QUNBCL_XMLPXD_H */
