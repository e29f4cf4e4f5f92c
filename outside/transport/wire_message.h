#pragma once

// The framing of every message between the transport and a printer, on the
// network and on the USB printer device alike: an HTTP/1.1 request or
// response whose body is the ULVO document followed directly by the
// application data, unencoded. docs/WIRE.md describes it; the transport and
// the printer simulator both use this code, so the two sides cannot drift.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ulvowire {

inline constexpr std::string_view kContentType = "application/vnd.oxlen.ulvo";
// Bytes of the body that are the document; the rest is application data.
inline constexpr std::string_view kDocumentLengthHeader = "Ulvo-Document-Length";
// Number of the exchange within the link; an answer repeats its request's.
inline constexpr std::string_view kExchangeHeader = "Ulvo-Exchange";
inline constexpr std::string_view kMoreDataHeader = "Ulvo-More-Data";
inline constexpr std::string_view kPathPrefix = "/ulvo/";

// A head larger than this is refused whole.
inline constexpr size_t kMaxHeadBytes = 8192;
inline constexpr size_t kMaxHeaderLines = 64;

enum : int {
    kStatusOk = 200,          // the answer
    kStatusProcessing = 202,  // a status report; the answer follows later
    kStatusBadRequest = 400,
    kStatusNotFound = 404,
    kStatusTooLarge = 413,
    kStatusBusy = 503,        // the printer serves someone else
};

struct MessageHead {
    // Request line.
    std::string method;
    std::string target;
    // Status line.
    int status = 0;
    std::string reason;

    std::string host;
    uint64_t contentLength = 0;
    uint64_t documentLength = 0;  // the whole body when the header is absent
    std::optional<uint64_t> exchange;
    bool close = false;           // "Connection: close"
    bool moreData = false;        // "Ulvo-More-Data: 1": a raw data chunk that another follows

    uint64_t DataLength() const { return contentLength - documentLength; }
};

std::string FormatRequestHead(std::string_view service, std::string_view host, uint64_t documentLength,
                              uint64_t dataLength, uint64_t exchange);
std::string FormatResponseHead(int status, uint64_t documentLength, uint64_t dataLength,
                               std::optional<uint64_t> exchange, bool close);
std::string_view ReasonPhrase(int status);

// Length of the head at the start of `buffer` up to and including the empty
// line, or 0 while it is incomplete.
size_t FindHeadEnd(std::string_view buffer);

// Strict parsers of a complete head (as FindHeadEnd delimits it). They
// refuse anything that this framing does not produce: other versions,
// folded or bare-LF lines, control characters, a missing, repeated or
// non-decimal Content-Length, any Transfer-Encoding, a document length
// beyond the body.
bool ParseRequestHead(std::string_view head, MessageHead& out);
bool ParseResponseHead(std::string_view head, MessageHead& out);

}  // namespace ulvowire
