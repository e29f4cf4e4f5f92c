/*
 * Builds and checks the text heads that go before each message body. The Format functions append
 * fields to a string and close it with an empty line. The Parse functions reset the output, split
 * the head into lines, check the first line by its own rules and leave the remaining lines to one
 * shared field parser. A receiver calls FindHeadEnd() first and hands exactly that many bytes to a
 * parser. No state is kept between calls; after a false result the output may be partly filled and
 * must not be used.
 */
#include "outside/transport/wire_message.h"

#include <cstdio>
#include <vector>

namespace ulvowire {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale and bytes from 0x80 up
// must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The token characters of HTTP. Blank and colon are not among them, so a field written
// "Content-Length : 5" is refused for the blank in its name.
bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Field values: visible characters, blanks and tabs; no other controls.
bool IsFieldValueChar(char c)
{
    // Where char is signed, a byte such as 0xE9 is negative and would fail the 0x20 test; as
    // unsigned it is accepted.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

// 1 to 19 decimal digits, so that the value fits 64 bits without checks.
bool ParseDecimal(std::string_view text, uint64_t& out)
{
    // Nineteen nines are just below 10^19 and 2^64 is about 1.8 * 10^19, while twenty digits could
    // overflow. Leading zeros are accepted but count towards the 19.
    if (text.empty() || text.size() > 19) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    out = value;
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Splits the head into its lines; false when a line is not ended by CR LF,
// holds a lone CR or LF, or the head has too many lines.
bool SplitLines(std::string_view head, std::vector<std::string_view>& lines)
{
    if (head.size() < 4 || head.substr(head.size() - 4) != "\r\n\r\n") return false;
    // Takes away only the empty line's CR LF, so the last field line still has its own:
    // "A\r\nB\r\n\r\n" becomes "A\r\nB\r\n" and gives two lines.
    head.remove_suffix(2);
    while (!head.empty()) {
        size_t end = head.find("\r\n");
        if (end == std::string_view::npos) return false;
        std::string_view line = head.substr(0, end);
        // The search stops at the first full CR LF, so a stray CR or LF before it is still inside
        // the line: "a\nb\r\n" gives "a\nb" and is refused here.
        if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos) return false;
        lines.push_back(line);
        // The extra one is the request or status line; the limit counts fields.
        if (lines.size() > kMaxHeaderLines + 1) return false;
        head.remove_prefix(end + 2);
    }
    return !lines.empty();
}

bool ParseFields(const std::vector<std::string_view>& lines, MessageHead& out)
{
    bool haveLength = false;
    bool haveDocumentLength = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        size_t colon = line.find(':');
        // A line that starts with a blank would continue the previous one
        // (obsolete folding), which this framing never writes.
        if (colon == std::string_view::npos || colon == 0) return false;
        std::string_view name = line.substr(0, colon);
        for (char c : name)
            if (!IsTokenChar(c)) return false;
        std::string_view value = TrimBlanks(line.substr(colon + 1));
        for (char c : value)
            if (!IsFieldValueChar(c)) return false;

        if (EqualsNoCase(name, "Content-Length")) {
            if (haveLength || !ParseDecimal(value, out.contentLength)) return false;
            haveLength = true;
        } else if (EqualsNoCase(name, kDocumentLengthHeader)) {
            if (haveDocumentLength || !ParseDecimal(value, out.documentLength)) return false;
            haveDocumentLength = true;
        } else if (EqualsNoCase(name, kExchangeHeader)) {
            uint64_t exchange = 0;
            // The optional doubles as the "already seen" mark, so this field needs no flag of its
            // own.
            if (out.exchange || !ParseDecimal(value, exchange)) return false;
            out.exchange = exchange;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            // The body is measured by Content-Length alone; a chunked body would be cut at the
            // wrong place.
            return false;
        } else if (EqualsNoCase(name, kMoreDataHeader)) {
            out.moreData = value == "1";
        } else if (EqualsNoCase(name, "Connection")) {
            if (EqualsNoCase(value, "close")) out.close = true;
        } else if (EqualsNoCase(name, "Host")) {
            out.host = std::string(value);
        }
    }
    if (!haveLength) return false;
    if (!haveDocumentLength) out.documentLength = out.contentLength;
    // Keeps DataLength() from wrapping below zero: 100 bytes with a document of 40 leave 60 of
    // data, while a document of 120 is refused.
    return out.documentLength <= out.contentLength;
}

void AppendField(std::string& head, std::string_view name, std::string_view value)
{
    head.append(name);
    head.append(": ");
    head.append(value);
    head.append("\r\n");
}

void AppendNumberField(std::string& head, std::string_view name, uint64_t value)
{
    // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    AppendField(head, name, text);
}

// Content-Length covers both parts of the body: a document of 300 bytes with 1000 of data is
// written as 1300 and 300, and the reader gets the 1000 back by subtraction.
void AppendBodyFields(std::string& head, uint64_t documentLength, uint64_t dataLength)
{
    AppendField(head, "Content-Type", kContentType);
    AppendNumberField(head, "Content-Length", documentLength + dataLength);
    AppendNumberField(head, kDocumentLengthHeader, documentLength);
}

}  // namespace

std::string_view ReasonPhrase(int status)
{
    switch (status) {
    case kStatusOk: return "OK";
    case kStatusProcessing: return "Accepted";
    case kStatusBadRequest: return "Bad Request";
    case kStatusNotFound: return "Not Found";
    case kStatusTooLarge: return "Content Too Large";
    case kStatusBusy: return "Service Unavailable";
    default: return "Unknown";
    }
}

std::string FormatRequestHead(std::string_view service, std::string_view host, uint64_t documentLength,
                              uint64_t dataLength, uint64_t exchange)
{
    std::string head = "POST ";
    head.append(kPathPrefix);
    // The service names a path segment; anything but plain characters is
    // percent-encoded so the request line stays one token.
    for (char c : service) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            head.push_back(c);
        } else {
            // A percent sign, two hex digits and the terminator fill the four bytes exactly. The
            // unsigned byte keeps a negative char from printing more digits. "a b/c" becomes
            // "a%20b%2Fc".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            head.append(escaped);
        }
    }
    head.append(" HTTP/1.1\r\n");
    AppendField(head, "Host", host);
    AppendBodyFields(head, documentLength, dataLength);
    AppendNumberField(head, kExchangeHeader, exchange);
    head.append("\r\n");
    return head;
}

std::string FormatResponseHead(int status, uint64_t documentLength, uint64_t dataLength,
                               std::optional<uint64_t> exchange, bool close)
{
    char line[64];
    // Padded to three digits because ParseResponseHead() expects the status at fixed positions.
    std::snprintf(line, sizeof line, "HTTP/1.1 %03d ", status);
    std::string head = line;
    head.append(ReasonPhrase(status));
    head.append("\r\n");
    AppendBodyFields(head, documentLength, dataLength);
    // A request may have come without a number, and then there is none to repeat.
    if (exchange) AppendNumberField(head, kExchangeHeader, *exchange);
    if (close) AppendField(head, "Connection", "close");
    head.append("\r\n");
    return head;
}

size_t FindHeadEnd(std::string_view buffer)
{
    size_t end = buffer.find("\r\n\r\n");
    // 0 can stand for "incomplete" because a head that is found is at least 4 bytes long.
    return end == std::string_view::npos ? 0 : end + 4;
}

bool ParseRequestHead(std::string_view head, MessageHead& out)
{
    out = MessageHead{};
    std::vector<std::string_view> lines;
    if (!SplitLines(head, lines)) return false;
    std::string_view line = lines[0];
    size_t first = line.find(' ');
    size_t last = line.rfind(' ');
    // Equal positions mean a single blank, so a part is missing. Further blanks land in the
    // target, where the character check below refuses them: "POST /a b HTTP/1.1" gives the target
    // "/a b".
    if (first == std::string_view::npos || first == last) return false;
    std::string_view method = line.substr(0, first);
    std::string_view target = line.substr(first + 1, last - first - 1);
    if (line.substr(last + 1) != "HTTP/1.1" || method.empty() || target.empty()) return false;
    for (char c : method)
        if (!IsTokenChar(c)) return false;
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    out.method = std::string(method);
    out.target = std::string(target);
    return ParseFields(lines, out);
}

bool ParseResponseHead(std::string_view head, MessageHead& out)
{
    out = MessageHead{};
    std::vector<std::string_view> lines;
    if (!SplitLines(head, lines)) return false;
    std::string_view line = lines[0];
    // "HTTP/1.1 200 OK": version, a blank, three digits, a blank, a reason.
    if (line.size() < 13 || line.substr(0, 9) != "HTTP/1.1 " || line[12] != ' ') return false;
    int status = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        status = status * 10 + (line[i] - '0');
    }
    // Three digits cap the status at 999; this refuses "000" to "099".
    if (status < 100) return false;
    // The reason may be empty: a line of exactly 13 characters passes, and substr(13) is then an
    // empty view.
    for (char c : line.substr(13))
        if (!IsFieldValueChar(c)) return false;
    out.status = status;
    out.reason = std::string(line.substr(13));
    return ParseFields(lines, out);
}

}  // namespace ulvowire
