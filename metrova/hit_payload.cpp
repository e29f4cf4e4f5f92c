#include "metrova/hit_payload.h"

#include <atomic>
#include <cstdio>

#include "metrova/sdk_log.h"
#include "platform/text.h"

namespace Metrova {

namespace {

int64_t NextPayloadId(platform::Clock& clock)
{
    static std::atomic<int64_t> last{0};
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.WallNow().time_since_epoch()).count();
    // Ids name the stored files, so two payloads never share one, even when
    // the clock has not moved between them.
    int64_t previous = last.load();
    int64_t id = 0;
    do {
        id = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, id));
    return id;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "name":value
void AppendMember(std::string& out, std::string_view name, std::string_view valueText)
{
    out += '"';
    out += EscapeJson(name);
    out += "\":";
    out += RenderValue(valueText);
}

size_t Units(std::string_view text)
{
    return platform::Utf16Length(text);
}

}  // namespace

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

bool IsValidName(std::string_view text)
{
    text = Unquote(text);
    if (text.empty() || !IsAsciiLetter(text.front())) return false;
    for (char c : text) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') return false;
    }
    return true;
}

std::string EscapeJson(std::string_view text)
{
    // Texts that are not UTF-8 are mended first (U+FFFD for each bad
    // sequence), so the body is always valid.
    std::string mended;
    if (!platform::IsValidUtf8(text)) {
        mended = platform::Utf16ToUtf8(platform::Utf8ToUtf16(text));
        text = mended;
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\b': out += "\\b"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool IsJsonLiteral(std::string_view text)
{
    if (text == "true" || text == "false" || text == "null") return true;
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    size_t i = 0;
    auto digits = [&] {
        size_t start = i;
        while (i < text.size() && IsAsciiDigit(text[i])) ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

std::string RenderValue(std::string_view valueText)
{
    std::string_view unquoted = Unquote(valueText);
    // A text that is neither a quoted string nor a JSON literal (a map
    // filled by hand) goes out as a string, so the body stays JSON.
    if (unquoted.size() == valueText.size() && IsJsonLiteral(valueText)) return std::string(valueText);
    std::string out;
    out.reserve(unquoted.size() + 2);
    out += '"';
    out += EscapeJson(unquoted);
    out += '"';
    return out;
}

bool CommonCreater::create(std::string& out, const ParameterMap& common)
{
    if (common.empty()) {
        Log(kLogError, "[CommonCreater::create] common parameter is not set.");
        return false;
    }
    for (const auto& [name, value] : common) {
        AppendMember(out, name, value);
        out += ',';
    }
    out.pop_back();
    return true;
}

bool UserPropertiesCreater::create(std::string& out, const ParameterMap& properties)
{
    if (properties.empty()) {
        Log(kLogError, "[UserPropertiesCreater::create] user_properties is not set.");
        return false;
    }
    if (properties.size() > kMaxUserProperties) {
        Log(kLogError, "[UserPropertiesCreater::create] user_properties exceeds the maximum number : ",
            std::to_string(properties.size()));
        return false;
    }
    out += "\"user_properties\":{";
    for (const auto& [name, value] : properties) {
        std::string_view unquotedName = Unquote(name);
        std::string_view unquotedValue = Unquote(value);
        if (Units(name) > kMaxUserPropertyNameLength) {
            Log(kLogError, "[UserPropertiesCreater::create] maximum number of characters in key exceeded.");
            Log(kLogError, "[UserPropertiesCreater::create] key:", unquotedName);
            return false;
        }
        if (Units(unquotedValue) > kMaxUserPropertyValueLength) {
            Log(kLogError, "[UserPropertiesCreater::create] maximum number of characters in value exceeded.");
            Log(kLogError, "[UserPropertiesCreater::create] key:", unquotedName, " value:", unquotedValue);
            return false;
        }
        out += '"';
        out += EscapeJson(name);
        out += "\":{\"value\":";
        out += RenderValue(value);
        out += "},";
    }
    out.pop_back();
    out += '}';
    return true;
}

bool EventsCreater::create(std::string& out, ParameterMap& events)
{
    if (events.empty()) {
        Log(kLogError, "[EventsCreater::create] events is not set.");
        return false;
    }
    out += "\"events\":[{";
    auto name = events.find("name");
    if (name == events.end()) {
        Log(kLogError, "[EventsCreater::create] events name is not set.");
        return false;
    }
    std::string_view unquoted = Unquote(name->second);
    if (!IsValidName(name->second)) {
        Log(kLogError, "[EventsCreater::create] value format error.");
        Log(kLogError, "[EventsCreater::create] value:", unquoted);
        return false;
    }
    if (Units(unquoted) > kMaxEventNameLength) {
        Log(kLogError, "[EventsCreater::create] maximum number of characters in value exceeded.");
        Log(kLogError, "[EventsCreater::create] key:", Unquote(name->first), " value:", unquoted);
        return false;
    }
    // A valid name needs no escaping; it always goes out as a string, also
    // when the map holds it without quotes.
    out += "\"name\":\"";
    out += unquoted;
    out += '"';
    events.erase(name);
    if (!events.empty()) {
        out += ',';
        if (!createParamsr(out, events)) return false;
    }
    out += "}]";
    return true;
}

bool EventsCreater::createParamsr(std::string& out, const ParameterMap& parameters)
{
    out += "\"params\":{";
    for (const auto& [name, value] : parameters) {
        std::string_view unquotedName = Unquote(name);
        std::string_view unquotedValue = Unquote(value);
        if (!IsValidName(name)) {
            Log(kLogError, "[EventsCreater::createParamsr] key format error.");
            Log(kLogError, "[EventsCreater::createParamsr] key:", unquotedName);
            return false;
        }
        if (Units(name) > kMaxParameterNameLength) {
            Log(kLogError, "[EventsCreater::createParamsr] maximum number of characters in key exceeded.");
            Log(kLogError, "[EventsCreater::createParamsr] key:", unquotedName);
            return false;
        }
        if (Units(unquotedValue) > kMaxParameterValueLength) {
            Log(kLogError, "[EventsCreater::createParamsr] maximum number of characters in value exceeded.");
            Log(kLogError, "[EventsCreater::createParamsr] key:", unquotedName, " value:", unquotedValue);
            return false;
        }
        AppendMember(out, name, value);
        out += ',';
    }
    out.pop_back();
    out += '}';
    return true;
}

HitPayload::HitPayload(const std::string& id, platform::Clock& clock)
    : payloadId(NextPayloadId(clock)), queueKey(id)
{
}

HitPayload::HitPayload(const std::string& id, int64_t storedId) : payloadId(storedId), queueKey(id) {}

HitPayload::~HitPayload() = default;

bool HitPayload::makeJsonPayload()
{
    std::string text = "{";
    std::string part;
    bool made = CommonCreater::create(part, commonParameters);
    if (made) {
        text += part;
        text += ',';
        part.clear();
        made = UserPropertiesCreater::create(part, userProperties);
    }
    if (made) {
        text += part;
        text += ',';
        part.clear();
        made = EventsCreater::create(part, eventParameters);
    }
    if (!made) {
        Log(kLogError, "makeJsonPayload faild ");
        return false;
    }
    text += part;
    text += '}';
    jsonPayload = std::move(text);
    Log(kLogInfo, "HitPayloade makeJsonPayload _jsonPayload : ", jsonPayload);
    size_t length = Units(jsonPayload);
    if (length > kMaxJsonLength) {
        Log(kLogError, "makeJsonPayload size over : ", std::to_string(length));
        return false;
    }
    return true;
}

}  // namespace Metrova
