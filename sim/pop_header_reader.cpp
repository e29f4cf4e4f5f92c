#include "sim/pop_header_reader.h"

#include <algorithm>
#include <array>

namespace sim {

std::string_view LocalName(std::string_view name)
{
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

namespace {

constexpr std::string_view kListOpen = "<ulvo:papertype_info_list>";
constexpr std::string_view kListClose = "</ulvo:papertype_info_list>";
constexpr std::string_view kListName = "ulvo:papertype_info_list";
constexpr std::string_view kTimeOpen = "<ulvo:pop-db-time>";
constexpr std::string_view kTimeClose = "</ulvo:pop-db-time>";
constexpr std::string_view kTimeName = "ulvo:pop-db-time";
constexpr std::string_view kItemOpen = "<ulvo:papertype_info id=\"";
constexpr std::string_view kVisibleOpen = "\"><ulvo:visible>";
constexpr std::string_view kChecksumOpen = "</ulvo:visible><ulvo:checksum>";
constexpr std::string_view kItemClose = "</ulvo:checksum></ulvo:papertype_info>";
// Elements and attributes of one item, as the parser counts them.
constexpr size_t kItemNodes = 4;
// Longer values are left to the parser.
constexpr size_t kMaxValueChars = 1024;

// The local name of a document's root element as far as a glance tells
// (a declaration, comments and a document type may come first); empty when
// the glance finds none. A wrong guess costs a parse, never the result.
std::string_view RootName(std::string_view bytes)
{
    size_t at = 0;
    while ((at = bytes.find('<', at)) != std::string_view::npos && at + 1 < bytes.size()) {
        std::string_view skipTo;
        if (bytes[at + 1] == '?')
            skipTo = "?>";
        else if (bytes.substr(at + 1, 3) == "!--")
            skipTo = "-->";
        else if (bytes[at + 1] == '!')
            skipTo = ">";
        if (skipTo.empty()) {
            const size_t end = std::min(bytes.find_first_of(" \t\r\n/>", at + 1), bytes.size());
            std::string_view name = bytes.substr(at + 1, end - at - 1);
            const size_t colon = name.rfind(':');
            return colon == std::string_view::npos ? name : name.substr(colon + 1);
        }
        at = bytes.find(skipTo, at + 2);
        if (at == std::string_view::npos) break;
        at += skipTo.size();
    }
    return {};
}

// Elements and attributes, counted as the parser counts them against its
// limit.
size_t Nodes(const std::vector<Element>& elements)
{
    size_t nodes = 0;
    for (const Element& element : elements) nodes += 1 + element.attributes.size() + Nodes(element.children);
    return nodes;
}

std::optional<std::vector<Element>> ParseCounted(const std::string& bytes, size_t& nodes)
{
    std::vector<Element> elements;
    auto asFile = [&] { return ulvowire::ParseElementFile(bytes, ulvowire::ParseLimits{}, elements); };
    auto asAnswer = [&] {
        ulvowire::Document document;
        const std::vector<ulvowire::Binding> known{{"vxn", ulvowire::VendorNamespaceUri()}};
        if (!ulvowire::ParseDocument(bytes, ulvowire::kAnswerRoot, known, ulvowire::ParseLimits{}, document))
            return false;
        elements = std::move(document.params);
        return true;
    };
    // The two forms have different roots, so at most one of them reads:
    // the one the root names is tried first, the other only when it fails.
    const bool read = RootName(bytes) == ulvowire::kAnswerRoot ? asAnswer() || asFile() : asFile() || asAnswer();
    if (!read) return std::nullopt;
    nodes = Nodes(elements);
    std::erase_if(elements, [](const Element& element) {
        const std::string_view local = LocalName(element.name);
        return local == "response" || local == "response_detail";
    });
    return elements;
}

// Characters a value of an item carries as they are: no markup, no
// references, no white space the parser would fold, nothing that could
// end a character section.
bool Plain(std::string_view text)
{
    static const std::array<bool, 256> plain = [] {
        std::array<bool, 256> table{};
        for (int c = 0x21; c < 0x7F; ++c)
            table[static_cast<size_t>(c)] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'' && c != ']';
        return table;
    }();
    return !text.empty() && text.size() <= kMaxValueChars &&
           std::all_of(text.begin(), text.end(), [](char c) { return plain[static_cast<unsigned char>(c)]; });
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text from `at` up to `end`, which must follow; `at` moves past it.
bool TakeUntil(std::string_view text, size_t& at, std::string_view end, std::string_view& value)
{
    const size_t found = text.find(end, at);
    if (found == std::string_view::npos) return false;
    value = text.substr(at, found - at);
    at = found + end.size();
    return true;
}

size_t Occurrences(std::string_view text, std::string_view what)
{
    size_t count = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string_view::npos; ++at) ++count;
    return count;
}

bool Same(const Element& a, const Element& b)
{
    return a.name == b.name && a.value == b.value && a.attributes.size() == b.attributes.size() &&
           std::equal(a.attributes.begin(), a.attributes.end(), b.attributes.begin(),
                      [](const auto& x, const auto& y) { return x.name == y.name && x.value == y.value; }) &&
           a.children.size() == b.children.size() &&
           std::equal(a.children.begin(), a.children.end(), b.children.begin(), Same);
}

// The path to the only element named `name`; false when there is none or
// more than one.
bool FindOnly(const std::vector<Element>& elements, std::string_view name, std::vector<size_t>& path,
              std::vector<size_t>& found, size_t& count)
{
    for (size_t i = 0; i < elements.size(); ++i) {
        path.push_back(i);
        if (elements[i].name == name && ++count == 1) found = path;
        FindOnly(elements[i].children, name, path, found, count);
        path.pop_back();
    }
    return count == 1;
}

}  // namespace

std::optional<std::vector<Element>> ParsePopHeader(const std::string& bytes)
{
    size_t nodes = 0;
    return ParseCounted(bytes, nodes);
}

std::optional<std::vector<Element>> PopHeaderReader::Read(const std::string& bytes)
{
    if (std::optional<std::vector<Element>> elements = ReadLikeLast(bytes)) return elements;
    size_t nodes = 0;
    std::optional<std::vector<Element>> elements = ParseCounted(bytes, nodes);
    if (elements) Take(bytes, *elements, nodes);
    return elements;
}

bool PopHeaderReader::ItemsLikeLast(std::string_view bytes, std::vector<Item>& items, std::string_view& time) const
{
    const ulvowire::ParseLimits limits;
    if (!valid_ || bytes.size() > limits.maxBytes || bytes.size() < headBefore_.size() + tail_.size() ||
        !bytes.starts_with(headBefore_) || !bytes.ends_with(tail_))
        return false;
    size_t at = headBefore_.size();
    if (timed_) {
        // Each media sent stamps the database with its own time.
        const size_t end = bytes.find('<', at);
        if (end == std::string_view::npos) return false;
        time = bytes.substr(at, end - at);
        if (!Plain(time)) return false;
        at = end;
    }
    if (bytes.substr(at, headAfter_.size()) != headAfter_) return false;
    at += headAfter_.size();
    if (at > bytes.size() - tail_.size()) return false;
    // The library leaves the indentation of every item it removed before
    // the items it writes, so that run grows by a line with each media
    // added: beside items, the parser drops it whatever its length.
    size_t first = at;
    size_t end = bytes.size() - tail_.size();
    while (first < end && IsSpace(bytes[first])) ++first;
    while (end > first && IsSpace(bytes[end - 1])) --end;
    if (!Items(bytes.substr(first, end - first), items)) return false;
    // Without items the list's white space would be its value.
    if (items.empty() && (first != at || end != bytes.size() - tail_.size())) return false;
    return nodes_ - itemCount_ * kItemNodes + items.size() * kItemNodes <= limits.maxNodes;
}

bool PopHeaderReader::CountLikeLast(std::string_view bytes, const std::vector<Element>*& rest, size_t& items) const
{
    std::vector<Item> found;
    std::string_view time;
    if (!ItemsLikeLast(bytes, found, time)) return false;
    rest = &elements_;
    items = found.size();
    return true;
}

std::optional<std::vector<Element>> PopHeaderReader::ReadLikeLast(std::string_view bytes) const
{
    std::vector<Item> items;
    std::string_view time;
    if (!ItemsLikeLast(bytes, items, time)) return std::nullopt;
    std::vector<Element> elements = elements_;
    std::vector<Element>& children = At(elements, listPath_)->children;
    children.reserve(items.size());
    for (const Item& item : items) children.push_back(ItemElement(item));
    if (timed_) At(elements, timePath_)->value.assign(time);
    return elements;
}

bool PopHeaderReader::Take(std::string_view bytes, const std::vector<Element>& elements, size_t nodes)
{
    valid_ = false;
    const size_t open = bytes.find(kListOpen);
    const size_t close = bytes.find(kListClose);
    if (open == std::string_view::npos || close == std::string_view::npos || bytes.rfind(kListOpen) != open ||
        bytes.rfind(kListClose) != close || close < open + kListOpen.size())
        return false;
    // The list's name in its two tags and nowhere else: no other element
    // of the name, and none in a value.
    if (Occurrences(bytes, LocalName(kListName)) != 2) return false;
    // White space the list starts or ends with is no part of the items
    // (the media library keeps the indentation of the items it removed).
    size_t first = open + kListOpen.size();
    while (first < close && IsSpace(bytes[first])) ++first;
    size_t end = close;
    while (end > first && IsSpace(bytes[end - 1])) --end;
    const std::string_view head = bytes.substr(0, open + kListOpen.size());
    const std::string_view tail = bytes.substr(close);
    // Every '<' outside comments, sections and instructions opens a tag, so
    // the two are the list's own tags and the items between them its only
    // content. The declaration is the one instruction there may be.
    if (head.find("<!") != std::string_view::npos || head.find("<?", 1) != std::string_view::npos ||
        tail.find("<!") != std::string_view::npos || tail.find("<?") != std::string_view::npos)
        return false;
    std::vector<Item> items;
    if (!Items(bytes.substr(first, end - first), items) || items.empty()) return false;

    std::vector<size_t> path;
    std::vector<size_t> found;
    size_t count = 0;
    if (!FindOnly(elements, kListName, path, found, count)) return false;
    std::vector<Element> kept = elements;
    listPath_ = found;
    Element* list = At(kept, listPath_);
    if (!list->value.empty() || !list->attributes.empty() || list->children.size() != items.size()) return false;
    for (size_t i = 0; i < items.size(); ++i)
        if (!Same(list->children[i], ItemElement(items[i]))) return false;
    list->children.clear();

    // The database time stands apart when the head holds its element's
    // two tags and no other mention of its name (so no other element of
    // the name), with a plain value the parse took as it is.
    timed_ = false;
    headBefore_.assign(head);
    headAfter_.clear();
    const size_t timeOpen = head.find(kTimeOpen);
    if (timeOpen != std::string_view::npos && Occurrences(bytes, LocalName(kTimeName)) == 2) {
        const size_t valueAt = timeOpen + kTimeOpen.size();
        const size_t valueEnd = head.find('<', valueAt);
        std::vector<size_t> timePath;
        size_t times = 0;
        path.clear();
        if (valueEnd != std::string_view::npos && head.substr(valueEnd, kTimeClose.size()) == kTimeClose &&
            Plain(head.substr(valueAt, valueEnd - valueAt)) && FindOnly(kept, kTimeName, path, timePath, times)) {
            const Element* time = At(kept, timePath);
            if (time->value == head.substr(valueAt, valueEnd - valueAt) && time->attributes.empty() &&
                time->children.empty()) {
                timed_ = true;
                timePath_ = timePath;
                headBefore_.assign(head.substr(0, valueAt));
                headAfter_.assign(head.substr(valueEnd));
            }
        }
    }
    tail_.assign(tail);
    elements_ = std::move(kept);
    itemCount_ = items.size();
    nodes_ = nodes;
    valid_ = true;
    return true;
}

bool PopHeaderReader::Items(std::string_view list, std::vector<Item>& items)
{
    items.clear();
    size_t at = 0;
    while (at < list.size()) {
        if (list.substr(at, kItemOpen.size()) != kItemOpen) return false;
        at += kItemOpen.size();
        Item item;
        if (!TakeUntil(list, at, kVisibleOpen, item.key) || !TakeUntil(list, at, kChecksumOpen, item.visible) ||
            !TakeUntil(list, at, kItemClose, item.checksum) || !Plain(item.key) || !Plain(item.visible) ||
            !Plain(item.checksum))
            return false;
        items.push_back(item);
    }
    return true;
}

Element PopHeaderReader::ItemElement(const Item& item)
{
    Element element("ulvo:papertype_info", "");
    element.attributes.push_back({"id", std::string(item.key)});
    element.children.emplace_back("ulvo:visible", std::string(item.visible));
    element.children.emplace_back("ulvo:checksum", std::string(item.checksum));
    return element;
}

Element* PopHeaderReader::At(std::vector<Element>& elements, const std::vector<size_t>& path)
{
    std::vector<Element>* level = &elements;
    Element* element = nullptr;
    for (size_t index : path) {
        element = &(*level)[index];
        level = &element->children;
    }
    return element;
}

}  // namespace sim
