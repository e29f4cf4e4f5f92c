#pragma once

// Conversions between the caller's command specs and wire documents, and
// the response documents the transport hands out: each array is one
// allocation set, kept in a registry so that freeCommandResponse frees only
// what the transport handed out (and each array once).

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "outside/transport/qunbclmorlet.h"
#include "outside/transport/wire_document.h"

namespace transport {

class ResponseSet {
public:
    // Throws std::bad_alloc. Service and operation texts must fit the
    // record (the caller checks FitsRecord first).
    explicit ResponseSet(const std::vector<const ulvowire::Document*>& documents);
    ResponseSet(const ResponseSet&) = delete;
    ResponseSet& operator=(const ResponseSet&) = delete;

    cmdspec_t* Documents() { return documents_.data(); }
    uint32_t Count() const { return static_cast<uint32_t>(documents_.size()); }
    void AttachData(size_t index, std::unique_ptr<unsigned char[]> data, uint32_t size);
    bool Holds(const cmdspec_t* document) const;
    const std::vector<ulvowire::Binding>& Bindings() const { return bindings_; }

    // True when the document's texts fit the record's fixed fields.
    static bool FitsRecord(const ulvowire::Document& document);

private:
    char* Text(const std::string& text);
    transport_node_t* Nodes(const std::vector<ulvowire::Element>& elements);
    void Fill(transport_node_t& node, const ulvowire::Element& element);

    std::vector<cmdspec_t> documents_;
    std::deque<std::string> texts_;
    std::deque<std::vector<transport_node_t>> nodeArrays_;
    std::vector<std::unique_ptr<unsigned char[]>> data_;
    std::vector<ulvowire::Binding> bindings_;
    // Every element carries an attributes array; those without attributes
    // point here with a count of 0.
    transport_node_t noAttributes_[1] = {};
};

// Hands the set's array out; it stays valid until Release.
cmdspec_t* Register(std::unique_ptr<ResponseSet> set);
// Frees an array that Register handed out; anything else is left alone.
void Release(const cmdspec_t* documents);
// The namespace bindings of the handed-out set that holds `document`.
std::vector<ulvowire::Binding> BindingsOf(const cmdspec_t* document);

// The caller's spec as a wire document. Namespaces are the caller's
// declarations. QMORLET_OK, or QMORLET_E_PARAMETER for a spec whose texts are
// not terminated within their fields or whose node tree is too deep.
int ToDocument(const cmdspec_t& spec, std::string_view root, const TransportNamespace* namespaces,
               uint32_t namespaceCount, ulvowire::Document& out);

}  // namespace transport
