/*
 * Matches a POP header answer line by line against one fixed shape, then reads or rewrites it
 * straight from the text. The parse stores positions and views into the caller's text, so that
 * text must outlive the layout and the entries. Reading turns the views into an allocated record;
 * writing copies the text around the stored positions and puts the new values in between. Each
 * mismatch ends in false with the caller's record or output string untouched, so the caller can
 * still take the XML path.
 */
#include "src/quibmedia/pop_header_layout.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "src/quibmedia/hmn_parser.h"
#include "src/quibmedia/pop_header_parser.h"
#include "src/quibmedia/text_compare.h"
#include "src/shared/admbase.h"

namespace popheader {

namespace {

using Entry = HeaderLayout::Entry;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kListOpen = "    <ulvo:papertype_info_list";
constexpr std::string_view kListClose = "</ulvo:papertype_info_list>";
// What the XML library leaves of each removed entry of a list that was
// indented, and of the list's last line.
constexpr std::string_view kEntryIndent = "\n      ";
constexpr std::string_view kListEndIndent = "\n    ";

// A value that reads and writes as itself: no character the XML library
// would escape, normalise or take as markup.
bool IsToken(std::string_view text)
{
    // An empty value is refused because the XML reader reports empty values with a result of its
    // own, which a laid-out read could not give.
    if (text.empty()) return false;
    for (char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_' || c == ':';
        if (!plain) return false;
    }
    return true;
}

// An attribute value between double quotes that the library dumps as it
// was read: printable ASCII without quotes or markup characters.
bool IsQuotable(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text) {
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\'' || c == '&' || c == '<' || c == '>') return false;
    }
    return true;
}

// The text read line by line; every line ends in a line feed.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    // A last line without its line feed counts as no line, so a text cut off before the final line
    // feed fails the parse.
    bool Next(std::string_view& line)
    {
        const size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) return false;
        line = text_.substr(at_, end - at_);
        lineAt_ = at_;
        at_ = end + 1;
        return true;
    }
    bool AtEnd() const { return at_ == text_.size(); }
    // Where the line last returned starts, and where the next one does.
    size_t LineAt() const { return lineAt_; }
    size_t NextAt() const { return at_; }

private:
    std::string_view text_;
    size_t at_ = 0;
    size_t lineAt_ = 0;
};

// Takes `prefix` off the front of `text`.
bool Take(std::string_view& text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal
    // instead of reading past its end.
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The text up to the next double quote, which is taken too.
bool TakeQuoted(std::string_view& text, std::string_view& value)
{
    // The closing quote is already taken when IsQuotable refuses the value, so a caller must give
    // up on false and not try the same text again.
    const size_t end = text.find('"');
    if (end == std::string_view::npos) return false;
    value = text.substr(0, end);
    text.remove_prefix(end + 1);
    return IsQuotable(value);
}

// "<indent><ulvo:name>value</ulvo:name>", with the value's place in the text.
bool LeafLine(std::string_view line, size_t lineAt, std::string_view indent, std::string_view name,
              std::string_view& value, HeaderLayout::Span* span = nullptr)
{
    std::string_view rest = line;
    if (!Take(rest, indent) || !Take(rest, "<ulvo:") || !Take(rest, name) || !Take(rest, ">")) return false;
    const size_t end = rest.find('<');
    if (end == std::string_view::npos) return false;
    value = rest.substr(0, end);
    rest.remove_prefix(end);
    if (!Take(rest, "</ulvo:") || !Take(rest, name) || rest != ">" || !IsToken(value)) return false;
    // The value is a view into the line, and the line into the whole text, so the pointer
    // difference is its offset in the line. With lineAt 100, "
    // <ulvo:product_id>0A1B</ulvo:product_id>" has 4 + 17 characters before the value and gives
    // the span {121, 4}.
    if (span != nullptr) *span = {lineAt + static_cast<size_t>(value.data() - line.data()), value.size()};
    return true;
}

// The common namespace must be the one the XPath lookups use, or the XML reader would not find
// these elements. The vendor namespace may be anything quotable that differs from it; service and
// operation need only be quotable and not empty.
bool RootLine(std::string_view line)
{
    std::string_view rest = line;
    std::string_view common;
    std::string_view vendor;
    std::string_view service;
    std::string_view operation;
    return Take(rest, "<ulvo:answer xmlns:ulvo=\"") && TakeQuoted(rest, common) && common == CommonNamespace() &&
           Take(rest, " xmlns:vxn=\"") && TakeQuoted(rest, vendor) && vendor != common &&
           Take(rest, " service=\"") && TakeQuoted(rest, service) && Take(rest, " operation=\"") &&
           TakeQuoted(rest, operation) && rest == ">";
}

// Takes the entry's start tag already read by the caller and reads three more lines itself. On
// false some of them are consumed, so the caller has to abandon the parse.
bool EntryLines(Lines& lines, std::string_view first, Entry& entry)
{
    std::string_view rest = first;
    if (!Take(rest, "      <ulvo:papertype_info id=\"")) return false;
    const size_t end = rest.find('"');
    if (end == std::string_view::npos) return false;
    entry.id = rest.substr(0, end);
    rest.remove_prefix(end);
    if (rest != "\">" || !IsToken(entry.id)) return false;
    std::string_view line;
    // Each Next overwrites the line, but the values stay valid since they point into the text
    // itself. The fixed order means a checksum before its visible is refused.
    return lines.Next(line) && LeafLine(line, lines.LineAt(), "        ", "visible", entry.visible) && lines.Next(line) &&
           LeafLine(line, lines.LineAt(), "        ", "checksum", entry.checksum) && lines.Next(line) &&
           line == "      </ulvo:papertype_info>";
}

bool ToNumber(std::string_view text, int base, uint32_t& out)
{
    // The conversion takes a C string and a view has no terminator of its own, hence the copy.
    const std::string copy(text);
    return admbase::string10_to_uint32(copy.c_str(), base, &out);
}

// Pads to at least four upper-case digits and never cuts: 0x1A gives "001A", 0x12345 gives
// "12345". It has to agree with FormatHex of the parser, or the two writers would save different
// bytes.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

}  // namespace

// Expects the lines in one fixed order and stops at the first that differs. On false the layout
// and the entries may be partly filled and must not be used. The entries are appended, so the
// vector should come in empty.
bool ParseHeaderLayout(std::string_view text, HeaderLayout& layout, std::vector<Entry>* entries)
{
    Lines lines(text);
    std::string_view line;
    std::string_view value;
    if (!lines.Next(line) || line != kDeclaration || !lines.Next(line) || !RootLine(line) || !lines.Next(line) ||
        line != "  <ulvo:param_set>")
        return false;
    const std::string_view indent = "    ";
    // The response must be there as a token, but its value is not kept: the record has no use for
    // it and a rewrite copies it unchanged.
    if (!lines.Next(line) || !LeafLine(line, lines.LineAt(), indent, "response", value)) return false;
    if (!lines.Next(line) || !LeafLine(line, lines.LineAt(), indent, "db_format_ver", value, &layout.dbFormatVer))
        return false;
    if (!lines.Next(line) || !LeafLine(line, lines.LineAt(), indent, "product_id", value, &layout.productId))
        return false;
    if (!lines.Next(line) || !LeafLine(line, lines.LineAt(), indent, "pop-db-time", value, &layout.popDbTime))
        return false;
    if (!lines.Next(line) || !LeafLine(line, lines.LineAt(), indent, "max_medium_num", value, &layout.maxMediumNum))
        return false;

    if (!lines.Next(line) || line.substr(0, kListOpen.size()) != kListOpen) return false;
    layout.listOpenEnd = lines.LineAt() + kListOpen.size();
    layout.entryCount = 0;
    const std::string_view listRest = line.substr(kListOpen.size());
    if (listRest == "/>") {
        layout.listEmpty = true;
        // This is the line feed that ends the list's line, not the character after it, so the
        // copied tail starts with that line feed. For a line starting at 500, "
        // <ulvo:papertype_info_list/>" sets listOpenEnd to 529 and listCloseAt to 531.
        layout.listCloseAt = lines.NextAt() - 1;
    } else if (listRest == ">") {
        layout.listEmpty = false;
        for (;;) {
            if (!lines.Next(line)) return false;
            if (line == "    </ulvo:papertype_info_list>") break;
            Entry entry;
            if (!EntryLines(lines, line, entry)) return false;
            if (entries != nullptr) entries->push_back(entry);
            ++layout.entryCount;
        }
        // An indented list holds at least one entry.
        if (layout.entryCount == 0) return false;
        layout.listCloseAt = lines.NextAt() - 1;
    } else {
        return false;
    }
    return lines.Next(line) && line == "  </ulvo:param_set>" && lines.Next(line) && line == "</ulvo:answer>" &&
           lines.AtEnd();
}

bool IsLaidOutHeader(std::string_view text)
{
    HeaderLayout layout;
    return ParseHeaderLayout(text, layout, nullptr);
}

// Converts every number before the first allocation, so a bad value can return at once with
// nothing to free. The record is assigned as a whole at the end, which lets the caller pass the
// same one to the XML reader after false.
bool ReadLaidOutHeader(std::string_view text, POP_HEADER_DATA* record)
{
    if (record == nullptr) return false;
    HeaderLayout layout;
    std::vector<Entry> entries;
    // The reader counts the paper types of an empty list as missing.
    if (!ParseHeaderLayout(text, layout, &entries) || entries.empty()) return false;
    const auto at = [&](const HeaderLayout::Span& span) { return text.substr(span.at, span.size); };
    uint32_t productId = 0;
    uint32_t maxMediumNum = 0;
    int64_t popDbTime = 0;
    const std::string time(at(layout.popDbTime));
    // The product id is hexadecimal, the medium count and the database time are decimal, with the
    // same bases as in the XML reader.
    if (!ToNumber(at(layout.productId), 16, productId) || !ToNumber(at(layout.maxMediumNum), 10, maxMediumNum) ||
        !admbase::string16_to_uint64(time.c_str(), 10, nullptr, &popDbTime))
        return false;
    std::vector<uint32_t> checksums(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!ToNumber(entries[i].checksum, 16, checksums[i])) return false;
    }

    POP_HEADER_DATA filled{};
    filled.dbFormatVer = hmn::DuplicateText(std::string(at(layout.dbFormatVer)));
    filled.productId = productId;
    filled.maxMediumNum = maxMediumNum;
    filled.popDbTime = popDbTime;
    if (!entries.empty())
        filled.paperTypeList = static_cast<PAPERTYPE_INFO*>(std::calloc(entries.size(), sizeof(PAPERTYPE_INFO)));
    // Failures are gathered in a flag instead of returning at once, so the loop gives every entry
    // either its id or null and one cleanup can free whatever was allocated.
    bool complete = filled.dbFormatVer != nullptr && (entries.empty() || filled.paperTypeList != nullptr);
    if (filled.paperTypeList != nullptr) {
        filled.paperTypeCount = static_cast<uint32_t>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            PAPERTYPE_INFO& item = filled.paperTypeList[i];
            item.id = hmn::DuplicateText(std::string(entries[i].id));
            complete = complete && item.id != nullptr;
            item.visible = mediatext::EqualIgnoringCase(std::string(entries[i].visible), "ON") ? 1 : 0;
            item.checksum = checksums[i];
        }
    }
    if (!complete) {
        // Out of memory: the reader tries, and reports it as it does.
        std::free(filled.dbFormatVer);
        for (uint32_t i = 0; i < filled.paperTypeCount; ++i) std::free(filled.paperTypeList[i].id);
        std::free(filled.paperTypeList);
        return false;
    }
    *record = filled;
    return true;
}

// Copies the text up to each value, writes the new value and goes on behind the old one. The
// output string is assigned last, so false leaves it as it was.
bool WriteLaidOutHeader(std::string_view text, const POP_HEADER_DATA& data, std::string& out)
{
    HeaderLayout layout;
    if (!ParseHeaderLayout(text, layout, nullptr)) return false;
    if (data.dbFormatVer == nullptr || !IsToken(data.dbFormatVer)) return false;
    if (data.paperTypeCount != 0 && data.paperTypeList == nullptr) return false;
    // The ids are checked before anything is written; a null, empty or non-token id sends the
    // whole write to the XML path, which escapes what needs it.
    for (uint32_t i = 0; i < data.paperTypeCount; ++i) {
        if (data.paperTypeList[i].id == nullptr || !IsToken(data.paperTypeList[i].id)) return false;
    }
    char number[32];
    std::string written;
    written.reserve(text.size() + 128 * (data.paperTypeCount + 1));
    size_t copied = 0;
    // With 300 characters copied and a span of {321, 4}, this adds the 21 characters before the
    // value, then the new value, and continues at 325. The calls must follow the order of the
    // values in the text, since a span behind the copied position would make the unsigned length
    // wrap.
    const auto replace = [&](const HeaderLayout::Span& span, std::string_view value) {
        written.append(text, copied, span.at - copied);
        written += value;
        copied = span.at + span.size;
    };
    replace(layout.dbFormatVer, data.dbFormatVer);
    replace(layout.productId, Hex(data.productId));
    std::snprintf(number, sizeof number, "%" PRId64, data.popDbTime);
    replace(layout.popDbTime, number);
    std::snprintf(number, sizeof number, "%" PRIu32, data.maxMediumNum);
    replace(layout.maxMediumNum, number);
    // Stops just before the old ">" or "/>", so the tag can be ended either way.
    written.append(text, copied, layout.listOpenEnd - copied);

    // The entries are taken out of the list, which keeps the indentation
    // that stood between them, and the new ones follow it unindented, as
    // the list then holds text.
    if (layout.listEmpty && data.paperTypeCount == 0) {
        written += "/>";
    } else {
        written += '>';
        if (!layout.listEmpty) {
            // Counts the entries of the old list, not of the new one: a list that had two leaves
            // two entry indents and one end indent. Such a result is no longer in the layout, so a
            // later read or write of it goes through the XML library.
            for (size_t i = 0; i < layout.entryCount; ++i) written += kEntryIndent;
            written += kListEndIndent;
        }
        for (uint32_t i = 0; i < data.paperTypeCount; ++i) {
            const PAPERTYPE_INFO& entry = data.paperTypeList[i];
            written += "<ulvo:papertype_info id=\"";
            written += entry.id;
            written += "\"><ulvo:visible>";
            written += entry.visible != 0 ? "ON" : "OFF";
            written += "</ulvo:visible><ulvo:checksum>";
            written += Hex(entry.checksum);
            written += "</ulvo:checksum></ulvo:papertype_info>";
        }
        written += kListClose;
    }
    written.append(text, layout.listCloseAt, std::string_view::npos);
    out = std::move(written);
    return true;
}

}  // namespace popheader
