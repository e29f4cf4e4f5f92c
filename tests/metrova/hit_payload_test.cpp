/*
 * Checks how a HitPayload turns its common parameters, user properties and event parameters into
 * one JSON text, and when it refuses. Tests of the text start from a valid fixture, change a map
 * and call makeJsonPayload; where the content matters, it is read back with a JSON parser. Limits
 * are tried on both sides, at the last length accepted and one unit over. Making the text uses up
 * the event name, so each case needs a fixture of its own. The ids given at construction are
 * checked last.
 */
#include "metrova/hit_payload.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/metrova/metrova_test_support.h"

namespace {

using Metrova::HitPayload;
using Metrova::ParameterMap;
using metrovatest::SdkLogFile;
using nlohmann::json;

std::string Repeat(const std::string& unit, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) text += unit;
    return text;
}

const std::string kFace = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units

// Adds the outer quotes and escapes nothing inside, the same form the builders store strings in.
std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A payload that is valid until a test changes one of its maps.
struct PayloadFixture {
    HitPayload payload{"G-TEST"};
    PayloadFixture()
    {
        // None of the three maps may be empty, nor may name be missing; the failure test removes
        // them one at a time.
        payload.commonParameters = {{"client_id", Quoted("0000000001.0000000002")},
                                    {"timestamp_micros", Quoted("1700000000000000")},
                                    {"non_personalized_ads", "true"}};
        payload.userProperties = {{"app_name", Quoted("Tavolin")}};
        payload.eventParameters = {{"name", Quoted("RunMode")}, {"Mode", Quoted("simple")}, {"Count", "3"}};
    }
    json parse() const { return json::parse(payload.jsonPayload); }
};

TEST(HitPayloadTest, BodyParsesAndHasTheExpectedStructureAndOrder)
{
    PayloadFixture f;
    ASSERT_TRUE(f.payload.makeJsonPayload());
    // name leaves the parameters to become the event's own name, and each user property is wrapped
    // in an object with a value member. The timestamp stays a string because its stored text has
    // quotes, while Count has none and becomes a number.
    const json expected = {
        {"client_id", "0000000001.0000000002"},
        {"timestamp_micros", "1700000000000000"},
        {"non_personalized_ads", true},
        {"user_properties", {{"app_name", {{"value", "Tavolin"}}}}},
        {"events", json::array({{{"name", "RunMode"}, {"params", {{"Mode", "simple"}, {"Count", 3}}}}})},
    };
    // json sorts its keys, so this equality says nothing about order; ordered_json keeps the order
    // of the text for the checks that follow.
    EXPECT_EQ(f.parse(), expected);

    // Common members first, then user properties, then the one event.
    auto ordered = nlohmann::ordered_json::parse(f.payload.jsonPayload);
    std::vector<std::string> keys;
    for (auto& [key, value] : ordered.items()) keys.push_back(key);
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[3], "user_properties");
    EXPECT_EQ(keys[4], "events");
    EXPECT_EQ(ordered["events"][0].begin().key(), "name");
    EXPECT_EQ(f.payload.jsonPayload.find_first_of(" \n"), std::string::npos);
}

TEST(HitPayloadTest, EventWithOnlyANameHasNoParams)
{
    PayloadFixture f;
    f.payload.eventParameters = {{"name", Quoted("Start")}};
    ASSERT_TRUE(f.payload.makeJsonPayload());
    EXPECT_EQ(f.parse()["events"], json::parse(R"([{"name":"Start"}])"));
}

TEST(HitPayloadTest, ValuesAreEscapedSoEveryBodyIsJson)
{
    struct Case {
        std::string stored;  // value text as a builder stores it
        json expected;       // what a JSON reader must see
    };
    // Outer quotes come off and the rest is escaped, so the stored text "say "hi"" reads back as
    // say "hi". A lone quote cannot both open and close a string, so it counts as bare text. The
    // NUL is appended as a char since a string built from a literal would end at it.
    const Case cases[] = {
        {Quoted("line\nback\\slash"), "line\nback\\slash"},
        {Quoted("tab\tcr\rff\fbs\b"), "tab\tcr\rff\fbs\b"},
        {Quoted("say \"hi\""), "say \"hi\""},
        {Quoted(std::string("soh\x01us\x1f nul") + '\0' + "x"), std::string("soh\x01us\x1f nul") + '\0' + "x"},
        {Quoted("slash / and \xE6\x97\xA5\xE6\x9C\xAC"), "slash / and \xE6\x97\xA5\xE6\x9C\xAC"},
        {Quoted(kFace), kFace},
        {"-12", -12},
        {"2.500000", 2.5},
        {"false", false},
        {"\"\"", ""},
        // A text that starts and ends with a quote is a string, whatever the
        // setter; a bare text that is no JSON literal goes out as a string.
        {"\"12\"", "12"},
        {"plain", "plain"},
        {"\"", "\""},
        // Bytes that are not UTF-8 become U+FFFD.
        {Quoted("bad\xFF"), "bad\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        PayloadFixture f;
        f.payload.eventParameters["value"] = c.stored;
        f.payload.userProperties["prop"] = c.stored;
        ASSERT_TRUE(f.payload.makeJsonPayload()) << c.stored;
        json body;
        ASSERT_NO_THROW(body = f.parse()) << f.payload.jsonPayload;
        EXPECT_EQ(body["events"][0]["params"]["value"], c.expected) << c.stored;
        EXPECT_EQ(body["user_properties"]["prop"]["value"], c.expected) << c.stored;
    }
}

TEST(HitPayloadTest, NamesAreEscapedToo)
{
    PayloadFixture f;
    f.payload.userProperties["odd\"name\x02"] = Quoted("v");  // user property names are not format-checked
    f.payload.commonParameters["back\\slash"] = "1";
    ASSERT_TRUE(f.payload.makeJsonPayload());
    json body = f.parse();
    EXPECT_EQ(body["user_properties"]["odd\"name\x02"]["value"], "v");
    EXPECT_EQ(body["back\\slash"], 1);
}

TEST(HitPayloadTest, EventAndParameterNamesMustBeWellFormed)
{
    struct Case {
        std::string eventName;
        std::string parameterName;
        bool made;
    };
    // The limit is 40 characters for event and parameter names alike: one a plus 39 b's passes, a
    // further c makes 41 and fails.
    const std::string forty = "a" + Repeat("b", 39);
    // A name is an ASCII letter followed by letters, digits or underscores. The bare 7 fails as an
    // event name, and so do accented letters in a parameter name.
    const Case cases[] = {
        {Quoted("ok_Name1"), "param_1", true},
        {Quoted("1abc"), "p", false},
        {Quoted("a-b"), "p", false},
        {Quoted("_x"), "p", false},
        {Quoted(""), "p", false},
        {"7", "p", false},
        {Quoted(forty), "p", true},
        {Quoted(forty + "c"), "p", false},
        {Quoted("e"), "9lives", false},
        {Quoted("e"), "with space", false},
        {Quoted("e"), forty, true},
        {Quoted("e"), forty + "c", false},
        {Quoted("e"), "\xC3\xA9t\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        PayloadFixture f;
        f.payload.eventParameters = {{"name", c.eventName}, {c.parameterName, "1"}};
        EXPECT_EQ(f.payload.makeJsonPayload(), c.made) << c.eventName << " / " << c.parameterName;
    }
}

TEST(HitPayloadTest, LengthLimitsCountUtf16Units)
{
    struct Case {
        const char* what;
        std::function<void(HitPayload&)> change;
        bool made;
    };
    // Numbered names p0, p1 and so on keep the entries distinct, so the map really holds count of
    // them.
    auto userProperties = [](size_t count) {
        ParameterMap map;
        for (size_t i = 0; i < count; ++i) map["p" + std::to_string(i)] = Quoted("v");
        return map;
    };
    // A face is one character, two units and four bytes. Fifty of them are 100 units and pass,
    // though they take 200 bytes; the extra a makes 101 units in only 51 characters and fails. So
    // neither bytes nor characters can be what is counted.
    const Case cases[] = {
        {"parameter value 100", [](HitPayload& p) { p.eventParameters["v"] = Quoted(Repeat(kFace, 50)); }, true},
        {"parameter value 101",
         [](HitPayload& p) { p.eventParameters["v"] = Quoted(Repeat(kFace, 50) + "a"); }, false},
        {"user property value 36", [](HitPayload& p) { p.userProperties["u"] = Quoted(Repeat(kFace, 18)); }, true},
        {"user property value 37",
         [](HitPayload& p) { p.userProperties["u"] = Quoted(Repeat(kFace, 18) + "a"); }, false},
        {"user property name 24", [](HitPayload& p) { p.userProperties[Repeat(kFace, 12)] = "1"; }, true},
        {"user property name 25", [](HitPayload& p) { p.userProperties[Repeat(kFace, 12) + "a"] = "1"; }, false},
        {"25 user properties", [&](HitPayload& p) { p.userProperties = userProperties(25); }, true},
        {"26 user properties", [&](HitPayload& p) { p.userProperties = userProperties(26); }, false},
    };
    for (const auto& c : cases) {
        PayloadFixture f;
        c.change(f.payload);
        EXPECT_EQ(f.payload.makeJsonPayload(), c.made) << c.what;
        if (c.made) {
            EXPECT_NO_THROW(f.parse()) << c.what;
        }
    }
}

TEST(HitPayloadTest, WholeBodyLimitIsCountedInUtf16Units)
{
    // Common members have no length limit of their own, so one of them pads
    // the body to the length wanted; the pad holds characters of two units.
    auto bodyWithPad = [](size_t faces, size_t letters) {
        auto f = std::make_unique<PayloadFixture>();
        f->payload.commonParameters["pad"] = Quoted(Repeat(kFace, faces) + Repeat("a", letters));
        return f;
    };
    // An empty pad measures everything else, its own name and quotes included; the fixture's fixed
    // timestamp keeps that length the same for the bodies built later.
    auto probe = bodyWithPad(0, 0);
    ASSERT_TRUE(probe->payload.makeJsonPayload());
    const size_t base = probe->payload.jsonPayload.size();  // ASCII: bytes = units
    const size_t room = Metrova::kMaxJsonLength - base;

    // Faces fill the room in pairs of units, and a letter is added if it is odd: a room of 1001
    // takes 500 faces and 1 letter, which brings the body to exactly kMaxJsonLength.
    auto atLimit = bodyWithPad(room / 2, room % 2);
    EXPECT_TRUE(atLimit->payload.makeJsonPayload());

    SdkLogFile log;
    auto overLimit = bodyWithPad(room / 2, room % 2 + 1);
    EXPECT_FALSE(overLimit->payload.makeJsonPayload());
    // The size logged is one unit above the limit, so kMaxJsonLength is 133120.
    EXPECT_TRUE(log.contains("1: makeJsonPayload size over : 133121"));
    EXPECT_FALSE(overLimit->payload.jsonPayload.empty());  // kept, but refused
}

TEST(HitPayloadTest, FailuresLogTheirReasonAndLeaveTheTextAlone)
{
    struct Case {
        const char* what;
        std::function<void(HitPayload&)> change;
        std::vector<std::string> lines;
    };
    // The specific reason is logged first, then the general line, whose trailing space counts
    // because the lines are compared exactly. The value in the log has lost its outer quotes.
    const Case cases[] = {
        {"no common members", [](HitPayload& p) { p.commonParameters.clear(); },
         {"1: [CommonCreater::create] common parameter is not set.", "1: makeJsonPayload faild "}},
        {"no user properties", [](HitPayload& p) { p.userProperties.clear(); },
         {"1: [UserPropertiesCreater::create] user_properties is not set.", "1: makeJsonPayload faild "}},
        {"no event", [](HitPayload& p) { p.eventParameters.clear(); },
         {"1: [EventsCreater::create] events is not set.", "1: makeJsonPayload faild "}},
        {"no event name", [](HitPayload& p) { p.eventParameters.erase("name"); },
         {"1: [EventsCreater::create] events name is not set.", "1: makeJsonPayload faild "}},
        {"long parameter value",
         [](HitPayload& p) { p.eventParameters["Mode"] = Quoted(Repeat("x", 101)); },
         {"1: [EventsCreater::createParamsr] maximum number of characters in value exceeded.",
          "1: [EventsCreater::createParamsr] key:Mode value:" + Repeat("x", 101), "1: makeJsonPayload faild "}},
    };
    for (const auto& c : cases) {
        SdkLogFile log(Metrova::LogLevel::Error);
        PayloadFixture f;
        c.change(f.payload);
        EXPECT_FALSE(f.payload.makeJsonPayload()) << c.what;
        EXPECT_EQ(log.lines(), c.lines) << c.what;
        // These failures leave no text behind, unlike the size check, which needs the finished
        // text and keeps it.
        EXPECT_TRUE(f.payload.jsonPayload.empty()) << c.what;
    }
}

TEST(HitPayloadTest, SecondMakeFailsBecauseTheNameWasTaken)
{
    PayloadFixture f;
    ASSERT_TRUE(f.payload.makeJsonPayload());
    EXPECT_EQ(f.payload.eventParameters.count("name"), 0u);
    // With name gone from the map, this call meets the same condition as the case without an event
    // name.
    EXPECT_FALSE(f.payload.makeJsonPayload());
}

TEST(HitPayloadTest, IdsAreTheTimeInNanosecondsAndNeverRepeat)
{
    // With the clock standing still, ids taken straight from it would be equal; each payload has
    // to move past the last id.
    platform::ManualClock clock;  // does not move between the payloads
    const int64_t start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              clock.WallNow().time_since_epoch()).count();
    HitPayload first("G-A", clock);
    HitPayload second("G-A", clock);
    HitPayload third("G-B", clock);
    // At least start, not equal to it: ids already handed out in this process may lie ahead of
    // this clock.
    EXPECT_GE(first.payloadId, start);
    EXPECT_GT(second.payloadId, first.payloadId);
    // Another queue key does not start a new count, so ids also order payloads of different
    // queues.
    EXPECT_GT(third.payloadId, second.payloadId);
    EXPECT_EQ(third.queueKey, "G-B");
}

}  // namespace
