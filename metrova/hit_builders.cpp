/*
 * Builds the parameter maps of analytics hits, in which each value is stored as ready-made JSON
 * text. The overloads of `set` choose the formatter by type and take optional values by pointer,
 * where null means leave the entry alone. The screen, event and timing constructors check their
 * required arguments first and, if one is null, log it and return without setting their fields.
 * Callers may add further parameters afterwards and then fetch the map with `build`.
 */
#include <charconv>
#include <cmath>

#include "metrova/metrova4i.h"
#include "metrova/sdk_log.h"
#include "metrova/sdk_parameter_builder.h"

namespace Metrova {

// The quotes become part of the stored value, which sets the text "12" apart from the number 12 in
// the map. The two extra characters reserved are for them.
std::string QuotedValue(std::string_view text)
{
    std::string value;
    value.reserve(text.size() + 2);
    value += '"';
    value += text;
    value += '"';
    return value;
}

std::string NumberValue(long long value)
{
    return std::to_string(value);
}

std::string DoubleValue(double value)
{
    // A JSON number cannot be infinite or NaN.
    if (!std::isfinite(value)) return "null";
    char text[400];
    // Writes six decimals whatever the locale, so 1.5 becomes 1.500000. The largest double has 309
    // digits before the point; with sign, point and decimals that is 317 characters, so the buffer
    // always suffices and the error code needs no test.
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

std::string BooleanValue(bool value)
{
    return value ? "true" : "false";
}

SDKParameterBuilder::SDKParameterBuilder() = default;
SDKParameterBuilder::~SDKParameterBuilder() = default;

namespace HitBuilders {

DictionaryBuilder::DictionaryBuilder() = default;
DictionaryBuilder::DictionaryBuilder(const DictionaryBuilder&) = default;
DictionaryBuilder& DictionaryBuilder::operator=(const DictionaryBuilder&) = default;
DictionaryBuilder::~DictionaryBuilder() = default;

// Hands out the builder's own map, not a copy: the pointer is good only while the builder lives,
// and later `set` calls show through it.
ParameterMap* DictionaryBuilder::build()
{
    return &map_;
}

// Replaces an earlier value of the same name. An empty string is still stored, as a pair of
// quotes.
void DictionaryBuilder::set(const std::string& name, const std::string& value)
{
    map_[name] = QuotedValue(value);
}

// Null has to be caught here, since a std::string must not be made from it. The name is then left
// as it was, so an earlier value stays.
void DictionaryBuilder::set(const std::string& name, const char* value)
{
    if (value != nullptr) map_[name] = QuotedValue(value);
}

// The pointer separates a missing number from zero: null stores nothing, a pointer to 0 stores 0.
void DictionaryBuilder::set(const std::string& name, const long long* value)
{
    if (value != nullptr) map_[name] = NumberValue(*value);
}

void DictionaryBuilder::set(const std::string& name, const double* value)
{
    if (value != nullptr) map_[name] = DoubleValue(*value);
}

void DictionaryBuilder::set(const std::string& name, const bool* value)
{
    if (value != nullptr) map_[name] = BooleanValue(*value);
}

// Values in a ParameterMap are already formatted, so they are copied without quoting them again.
// Names present in both maps take the incoming value.
void DictionaryBuilder::set(const ParameterMap& entries)
{
    if (&entries == &map_) return;
    for (const auto& [name, value] : entries) map_[name] = value;
}

ParameterBuilder::ParameterBuilder() = default;
ParameterBuilder::ParameterBuilder(const ParameterBuilder&) = default;
ParameterBuilder& ParameterBuilder::operator=(const ParameterBuilder&) = default;
ParameterBuilder::~ParameterBuilder() = default;

namespace {

void LogNullParameter()
{
    Log(kLogError, "[ParameterBuilder::setParameter] parameter is null");
}

}  // namespace

// The name is tested before it is turned into a std::string, which null would make undefined.
// Unlike `set`, which skips a null value silently, this logs it.
void ParameterBuilder::setParamString(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr) return LogNullParameter();
    set(std::string(name), value);
}

void ParameterBuilder::setParamNumber(const char* name, const long long* value)
{
    if (name == nullptr || value == nullptr) return LogNullParameter();
    set(std::string(name), value);
}

// A pointer to false is a real value and is stored as false; only a null pointer counts as
// missing.
void ParameterBuilder::setParamBoolean(const char* name, const bool* value)
{
    if (name == nullptr || value == nullptr) return LogNullParameter();
    set(std::string(name), value);
}

// The screen name fills the page title, and `title` fills the page location. Without a title the
// screen name serves for both: "Home" and null give "Home" twice.
ScreenViewBuilder::ScreenViewBuilder(const char* screen, const char* title)
{
    if (screen == nullptr) {
        Log(kLogError, "[ScreenViewBuilder::ScreenViewBuilder] parameter screen is null");
        return;
    }
    set("name", "page_view");
    set("page_title", screen);
    set("page_location", title != nullptr ? title : screen);
}

ScreenViewBuilder::ScreenViewBuilder(const ScreenViewBuilder&) = default;
ScreenViewBuilder& ScreenViewBuilder::operator=(const ScreenViewBuilder&) = default;
ScreenViewBuilder::~ScreenViewBuilder() = default;

// The event and timing builders name the screen-view constructor in their
// lines; log readers search for these texts as they are.
EventBuilder::EventBuilder(const char* category, const char* action, const char* label, const long long* value)
{
    // The checks run in argument order and stop at the first null, so with both missing only the
    // category is logged. Label and value are optional: a null one is skipped by `set`.
    if (category == nullptr) {
        Log(kLogError, "[EventBuilder::ScreenViewBuilder] parameter category is null");
        return;
    }
    if (action == nullptr) {
        Log(kLogError, "[EventBuilder::ScreenViewBuilder] parameter action is null");
        return;
    }
    set("name", "ua_event");
    set("ua_ev_category", category);
    set("ua_ev_action", action);
    set("ua_ev_label", label);
    set("ua_ev_value", value);
}

EventBuilder::EventBuilder(const EventBuilder&) = default;
EventBuilder& EventBuilder::operator=(const EventBuilder&) = default;
EventBuilder::~EventBuilder() = default;

TimingBuilder::TimingBuilder(const char* category, const long long* value, const char* name, const char* label)
{
    // Picks the first missing argument in the order category, value, name, so one log line covers
    // the three cases. The label is not among them, because a timing without one is still
    // complete.
    const char* missing = category == nullptr ? "category"
                          : value == nullptr  ? "value"
                          : name == nullptr   ? "name"
                                              : nullptr;
    if (missing != nullptr) {
        Log(kLogError, "[TimingBuilder::ScreenViewBuilder] parameter ", missing, " is null");
        return;
    }
    set("name", "ua_timing");
    set("ua_ti_category", category);
    set("ua_ti_value", value);
    set("ua_ti_name", name);
    set("ua_ti_label", label);
}

TimingBuilder::TimingBuilder(const TimingBuilder&) = default;
TimingBuilder& TimingBuilder::operator=(const TimingBuilder&) = default;
TimingBuilder::~TimingBuilder() = default;

}  // namespace HitBuilders

}  // namespace Metrova
