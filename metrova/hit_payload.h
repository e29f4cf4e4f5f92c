#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "metrova/metrova4i.h"
#include "platform/clock.h"

namespace Metrova {

// One hit: the three parameter maps that a tracker fills, the JSON body made
// from them, and what the queue and the request need to store and post it.
class HitPayload {
public:
    // A new hit; its id is the time of making in nanoseconds since 1970,
    // distinct for every payload of the process.
    explicit HitPayload(const std::string& measurementId, platform::Clock& clock = platform::SystemClock());
    // A hit stored earlier, known by its id.
    HitPayload(const std::string& measurementId, int64_t payloadId);
    virtual ~HitPayload();
    HitPayload(const HitPayload&) = delete;
    HitPayload& operator=(const HitPayload&) = delete;

    // Makes jsonPayload from the maps; erases "name" from eventParameters.
    bool makeJsonPayload();

    int64_t payloadId = 0;
    std::string queueKey;          // the measurement id the hit is queued under
    std::string jsonPayload;
    std::string measurementId;     // placed in the request URL
    std::string apiSecret;         // placed in the request URL; never stored or logged
    ParameterMap commonParameters;
    ParameterMap userProperties;
    ParameterMap eventParameters;
};

inline constexpr size_t kMaxEventNameLength = 40;
inline constexpr size_t kMaxParameterNameLength = 40;
inline constexpr size_t kMaxParameterValueLength = 100;
inline constexpr size_t kMaxUserProperties = 25;
inline constexpr size_t kMaxUserPropertyNameLength = 24;
inline constexpr size_t kMaxUserPropertyValueLength = 36;
inline constexpr size_t kMaxJsonLength = 133'120;

// The parts of the body; each appends its text to `out` and returns false
// (with its log lines) when its part cannot be made.
struct CommonCreater {
    static bool create(std::string& out, const ParameterMap& common);
};
struct UserPropertiesCreater {
    static bool create(std::string& out, const ParameterMap& properties);
};
struct EventsCreater {
    static bool create(std::string& out, ParameterMap& events);
    static bool createParamsr(std::string& out, const ParameterMap& parameters);
};

// Removes one pair of enclosing double quotes.
std::string_view Unquote(std::string_view value);
// Letters, digits and "_", starting with a letter.
bool IsValidName(std::string_view text);
// A JSON string's content: the escapes JSON needs, "\u00XX" for the
// control characters without a short form.
std::string EscapeJson(std::string_view text);
// "true", "false", "null" or a JSON number.
bool IsJsonLiteral(std::string_view text);
// A value text as a JSON value: strings quoted and escaped, the rest as it
// is.
std::string RenderValue(std::string_view valueText);

}  // namespace Metrova
