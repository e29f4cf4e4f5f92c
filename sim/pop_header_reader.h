#pragma once

// POP header bytes as the simulated printer reads them. A restore sends a
// header per media, each the one before with a media more in its list: the
// reader keeps the last header it parsed in full and reads a header that
// differs from it only in its list's elements (and the white space before
// them, which a media added lengthens) and in its database time without
// parsing it again.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/transport/wire_document.h"

namespace sim {

using ulvowire::Element;

// An element or attribute name without its namespace prefix.
std::string_view LocalName(std::string_view name);

// The elements of POP header bytes: a file whose root is param_set, or an
// answer document as the host saves it. The answer's own result elements
// are dropped, as the printer adds them again. Nullopt when the printer
// cannot read them.
std::optional<std::vector<Element>> ParsePopHeader(const std::string& bytes);

class PopHeaderReader {
public:
    // What ParsePopHeader() gives for `bytes`.
    std::optional<std::vector<Element>> Read(const std::string& bytes);

    // The shortcut alone: nullopt when it cannot tell (the bytes are then
    // to be parsed in full); otherwise what ParsePopHeader() gives.
    std::optional<std::vector<Element>> ReadLikeLast(std::string_view bytes) const;
    // The same without making the list's items: the header's elements but
    // for them (`rest`, the list left empty, valid until the next Take; its
    // database time is the last parsed header's) and how many items its
    // list holds; false when the shortcut cannot tell.
    bool CountLikeLast(std::string_view bytes, const std::vector<Element>*& rest, size_t& items) const;
    // Takes a header parsed in full as the one later headers are read
    // like; false, and nothing taken, when its list is not one whose
    // elements the shortcut can exchange.
    bool Take(std::string_view bytes, const std::vector<Element>& elements, size_t nodes);

private:
    struct Item {
        std::string_view key;
        std::string_view visible;
        std::string_view checksum;
    };

    static bool Items(std::string_view list, std::vector<Item>& items);
    // The items and database time of `bytes` when the shortcut can tell
    // them.
    bool ItemsLikeLast(std::string_view bytes, std::vector<Item>& items, std::string_view& time) const;
    static Element ItemElement(const Item& item);
    static Element* At(std::vector<Element>& elements, const std::vector<size_t>& path);

    bool valid_ = false;
    // Up to the end of the list's start tag; with a time, split around its
    // value.
    bool timed_ = false;
    std::string headBefore_;
    std::string headAfter_;
    std::string tail_;  // from the list's end tag on
    std::vector<Element> elements_;
    std::vector<size_t> listPath_;  // child indices down to the list
    std::vector<size_t> timePath_;  // and down to the database time
    size_t itemCount_ = 0;
    size_t nodes_ = 0;  // elements and attributes the parse counted
};

}  // namespace sim
