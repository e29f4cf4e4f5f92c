// Everything a printer sends is outside input: the message head and the
// answer document after it (and the simulator's answer files, read by the
// same parser). An answer read straight from its bytes must give what the
// XML library's tree gives.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "outside/transport/wire_document.h"
#include "outside/transport/wire_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t headEnd = ulvowire::FindHeadEnd(bytes);
    ulvowire::MessageHead head;
    if (headEnd != 0) {
        const std::string_view headText = bytes.substr(0, headEnd);
        if (ulvowire::ParseResponseHead(headText, head) && head.documentLength > head.contentLength)
            __builtin_trap();
        (void)ulvowire::ParseRequestHead(headText, head);
    }
    ulvowire::ParseLimits limits;
    limits.maxNodes = 2000;
    const std::string_view body = bytes.substr(headEnd);
    const std::vector<ulvowire::Binding> vendor{{"vxn", ulvowire::VendorNamespaceUri()}};
    ulvowire::Document document;
    (void)ulvowire::ParseDocument(body, ulvowire::kAnswerRoot, vendor, limits, document);
    // Whatever the direct reading takes, the XML library's tree takes alike.
    ulvowire::Document direct;
    if (ulvowire::ParseDocumentDirectly(body, ulvowire::kAnswerRoot, vendor, limits, direct)) {
        ulvowire::Document tree;
        if (!ulvowire::ParseDocumentWithTree(body, ulvowire::kAnswerRoot, vendor, limits, tree) ||
            !ulvowire::SameDocument(direct, tree))
            __builtin_trap();
    }
    std::vector<ulvowire::Element> elements;
    (void)ulvowire::ParseElementFile(body, limits, elements);
    return 0;
}
