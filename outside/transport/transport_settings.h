#pragma once

// The transport's settings: machine values under
// "Software\Oxlen\Tavolin\Transport" (read when a session opens), each with
// a default that suits a printer on the local network.

#include <chrono>
#include <cstdint>

namespace transport {

inline constexpr const char* kSettingsKey = "Software\\Oxlen\\Tavolin\\Transport";

struct TransportSettings {
    using Milliseconds = std::chrono::milliseconds;

    uint16_t port = 80;                      // "Port": TCP port of the printer's ULVO service
    Milliseconds connectTimeout{10000};      // "ConnectTimeoutMs"
    Milliseconds answerTimeout{60000};       // "AnswerTimeoutMs": silence allowed before and within an answer
    Milliseconds dataTimeout{60000};         // "DataTimeoutMs": silence allowed while application data moves
    uint32_t maxDocumentBytes = 16u << 20;   // "MaxDocumentBytes": largest answer document taken
    uint32_t maxDataBytes = 256u << 20;      // "MaxDataBytes": largest application data taken with an answer
    uint32_t statusRepeatCount = 300;        // "StatusRepeatCount": repeats of a command awaiting a start report
    Milliseconds statusReportInterval{1000}; // "StatusReportIntervalMs": quiet time between reports without a document
    Milliseconds deviceResync{1500};         // "DeviceResyncMs": quiet time that clears a device after an aborted exchange
    // "ExchangeTimeoutMs": the longest one command may take however its
    // bytes move, so that endless status reports, a trickle or answers to
    // other exchanges cannot hold a caller for ever; well under the
    // program's bound of a whole operation (OperationTimeoutMs, 5 minutes),
    // so that a call's retry still fits in it.
    Milliseconds exchangeLimit{2 * 60 * 1000};
};

// The settings store's values over the defaults; values out of range keep
// the default. The file is read again only once it changed since the last
// call.
TransportSettings ReadTransportSettings();

}  // namespace transport
