/*
 * Turns test descriptions of documents into the raw pointer trees that a transport library would
 * hand over. Names, values and node arrays are copied into two deques, and the command specs point
 * into those copies. The object therefore has to outlive any filter that is still reading from it.
 */
#pragma once

// Response documents built in the test's own memory from faketransport
// Nodes, for filters that only read a response: attach them with a null
// session, and nothing is freed through a transport.

#include <deque>
#include <string>
#include <vector>

#include "outside/transport/qunbclmorlet.h"
#include "src/ulvoseq/response_filter.h"
#include "tests/ulvo/fake_transport/fake_transport.h"

namespace faketransport {

// Growing a deque at its end leaves existing elements where they are, so pointers handed out
// earlier stay good while more texts and arrays are added. A vector of strings would move short
// texts on growth and leave those pointers dangling.
class HandBuiltResponse {
public:
    explicit HandBuiltResponse(const std::vector<Document>& documents)
    {
        // Sized once up front, because AttachTo hands out the address of this array.
        documents_.resize(documents.size());
        for (size_t i = 0; i < documents.size(); ++i) {
            cmdspec_t& spec = documents_[i];
            spec = cmdspec_t{};
            spec.params = Nodes(documents[i].elements, !documents[i].nullAttributeArrays);
            spec.paramCount = static_cast<uint32_t>(documents[i].elements.size());
            // Empty data leaves a null pointer with size 0.
            if (!documents[i].appData.empty()) {
                spec.appData = Text(documents[i].appData);
                spec.appDataSize = static_cast<uint32_t>(documents[i].appData.size());
            }
        }
    }
    explicit HandBuiltResponse(const Document& document) : HandBuiltResponse(std::vector<Document>{document}) {}
    // A copy would still point into the texts and arrays of the object it came from.
    HandBuiltResponse(const HandBuiltResponse&) = delete;
    HandBuiltResponse& operator=(const HandBuiltResponse&) = delete;

    // The filter reads these documents until it is destroyed or given others.
    void AttachTo(CResponseFilter& filter)
    {
        filter.AttachResponse(documents_.data(), static_cast<uint32_t>(documents_.size()), nullptr);
    }

private:
    char* Text(const std::string& text)
    {
        texts_.push_back(text);
        return texts_.back().data();
    }

    transport_node_t* Nodes(const std::vector<Node>& nodes, bool withAttributeArrays)
    {
        if (nodes.empty()) return nullptr;
        // The reference stays usable during the recursive calls below, although they append to the
        // same deque.
        std::vector<transport_node_t>& array = arrays_.emplace_back(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Node& node = nodes[i];
            transport_node_t& out = array[i];
            out.name = Text(node.name);
            out.value = node.value ? Text(*node.value) : nullptr;
            out.flag = node.flag ? 1 : 0;
            out.children = Nodes(node.children, withAttributeArrays);
            out.childCount = static_cast<uint32_t>(node.children.size());
            if (withAttributeArrays) {
                // One element more than needed, so that a node without attributes still gets a
                // non-null array with count 0. The spare element is not counted.
                std::vector<transport_node_t>& attributes = arrays_.emplace_back(node.attributes.size() + 1);
                for (size_t a = 0; a < node.attributes.size(); ++a) {
                    attributes[a].name = Text(node.attributes[a].first);
                    attributes[a].value = Text(node.attributes[a].second);
                }
                out.attributes = attributes.data();
                out.attributeCount = static_cast<uint32_t>(node.attributes.size());
            }
        }
        return array.data();
    }

    std::deque<std::string> texts_;
    std::deque<std::vector<transport_node_t>> arrays_;
    std::vector<cmdspec_t> documents_;
};

}  // namespace faketransport
