/*
 * Checks what the hit builders put in their parameter maps, before a payload is made from them.
 * Values are held as texts: strings inside quotes, numbers and booleans bare. For missing
 * arguments to the public builders, the map must stay empty and the captured log must match
 * exactly, so the log object has to exist before the builder is called. The last test covers
 * ownership: build() hands out a pointer to the builder's own map, and a copy has its own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "metrova/metrova4i.h"
#include "metrova/sdk_parameter_builder.h"
#include "tests/metrova/metrova_test_support.h"

namespace {

using Metrova::ParameterMap;
using Metrova::HitBuilders::EventBuilder;
using Metrova::HitBuilders::ParameterBuilder;
using Metrova::HitBuilders::ScreenViewBuilder;
using Metrova::HitBuilders::TimingBuilder;
using metrovatest::SdkLogFile;

TEST(HitBuildersTest, SettersStoreJsonValueTexts)
{
    ParameterBuilder builder;
    const long long negative = -5;
    const long long big = 9'223'372'036'854'775'807LL;
    const bool no = false;
    const bool yes = true;
    builder.setParamString("quote", "a\"b");
    builder.setParamString("empty", "");
    builder.setParamNumber("negative", &negative);
    builder.setParamNumber("big", &big);
    builder.setParamBoolean("no", &no);
    builder.setParamBoolean("yes", &yes);
    // The inner quote of a"b is stored as it came; escaping is left to the step that makes the
    // payload. The big value is the top of the long long range and must keep every digit, which a
    // detour through double would lose.
    const ParameterMap expected = {
        {"quote", "\"a\"b\""}, {"empty", "\"\""},   {"negative", "-5"},
        {"big", "9223372036854775807"}, {"no", "false"}, {"yes", "true"},
    };
    EXPECT_EQ(*builder.build(), expected);
}

TEST(HitBuildersTest, DoublesUseSixDecimalsWithAPoint)
{
    struct Case {
        double value;
        const char* text;
    };
    // Fixed notation throughout: one third is rounded to six decimals, and 1e20 is written out in
    // full, 21 digits before the point, with no exponent.
    const Case cases[] = {
        {100.0, "100.000000"}, {-0.5, "-0.500000"}, {1.0 / 3.0, "0.333333"}, {1e20, "100000000000000000000.000000"},
    };
    for (const auto& c : cases) {
        Metrova::SDKParameterBuilder builder;
        builder.set("d", &c.value);
        EXPECT_EQ(builder.build()->at("d"), c.text) << c.value;
    }
}

TEST(HitBuildersTest, LaterValueReplacesEarlierAndMergeKeepsTexts)
{
    Metrova::SDKParameterBuilder builder;
    builder.set("k", std::string("first"));
    builder.set("k", std::string("second"));
    EXPECT_EQ(builder.build()->at("k"), "\"second\"");

    // Merging a map takes its texts as they are, with no second pair of quotes: 7 stays a number
    // and replaces the string under k.
    builder.set(ParameterMap{{"k", "7"}, {"other", "\"x\""}});
    EXPECT_EQ(*builder.build(), (ParameterMap{{"k", "7"}, {"other", "\"x\""}}));

    // Null pointers store nothing.
    builder.set("absent", static_cast<const char*>(nullptr));
    // The casts pick the overload; a plain nullptr would fit several pointer types and not
    // compile.
    builder.set("absent", static_cast<const long long*>(nullptr));
    builder.set("absent", static_cast<const double*>(nullptr));
    builder.set("absent", static_cast<const bool*>(nullptr));
    EXPECT_EQ(builder.build()->count("absent"), 0u);
}

TEST(HitBuildersTest, NullArgumentsStoreNothingAndLogOneLine)
{
    const long long number = 1;
    const bool flag = true;
    struct Case {
        const char* what;
        void (*call)(ParameterBuilder&, const long long*, const bool*);
    };
    const Case cases[] = {
        {"string name", [](ParameterBuilder& b, const long long*, const bool*) { b.setParamString(nullptr, "v"); }},
        {"string value", [](ParameterBuilder& b, const long long*, const bool*) { b.setParamString("k", nullptr); }},
        {"number name", [](ParameterBuilder& b, const long long* n, const bool*) { b.setParamNumber(nullptr, n); }},
        {"number value", [](ParameterBuilder& b, const long long*, const bool*) { b.setParamNumber("k", nullptr); }},
        {"boolean name", [](ParameterBuilder& b, const long long*, const bool* f) { b.setParamBoolean(nullptr, f); }},
        {"boolean value", [](ParameterBuilder& b, const long long*, const bool*) { b.setParamBoolean("k", nullptr); }},
    };
    for (const auto& c : cases) {
        // A new log for each case, so the comparison sees the one line of this case and nothing
        // from those before.
        SdkLogFile log;
        ParameterBuilder builder;
        c.call(builder, &number, &flag);
        EXPECT_TRUE(builder.build()->empty()) << c.what;
        EXPECT_EQ(log.lines(), std::vector<std::string>{"1: [ParameterBuilder::setParameter] parameter is null"})
            << c.what;
    }
}

TEST(HitBuildersTest, FixedBuildersFillTheirParameterSets)
{
    const long long value = 42;
    EXPECT_EQ(*ScreenViewBuilder("Main", nullptr).build(),
              (ParameterMap{{"name", "\"page_view\""}, {"page_title", "\"Main\""}, {"page_location", "\"Main\""}}));
    EXPECT_EQ(*ScreenViewBuilder("Main", "Title").build(),
              (ParameterMap{{"name", "\"page_view\""}, {"page_title", "\"Main\""}, {"page_location", "\"Title\""}}));
    EXPECT_EQ(*EventBuilder("cat", "act", nullptr, nullptr).build(),
              (ParameterMap{{"name", "\"ua_event\""}, {"ua_ev_category", "\"cat\""}, {"ua_ev_action", "\"act\""}}));
    EXPECT_EQ(*EventBuilder("cat", "act", "lab", &value).build(),
              (ParameterMap{{"name", "\"ua_event\""},
                            {"ua_ev_category", "\"cat\""},
                            {"ua_ev_action", "\"act\""},
                            {"ua_ev_label", "\"lab\""},
                            {"ua_ev_value", "42"}}));
    // The value is required here, unlike in EventBuilder, while a null label just leaves its entry
    // out.
    EXPECT_EQ(*TimingBuilder("cat", &value, "nm", nullptr).build(),
              (ParameterMap{{"name", "\"ua_timing\""},
                            {"ua_ti_category", "\"cat\""},
                            {"ua_ti_value", "42"},
                            {"ua_ti_name", "\"nm\""}}));
}

TEST(HitBuildersTest, FixedBuildersWithAMissingArgumentStayEmpty)
{
    const long long value = 1;
    struct Case {
        // Returns the map by value, since the builder is a temporary that is gone once the lambda
        // returns. It is a std::function rather than a function pointer because some lambdas
        // capture.
        std::function<ParameterMap()> make;
        const char* line;
    };
    // Arguments are checked in order and the first missing one ends it: EventBuilder with category
    // and action both null logs the category alone.
    const Case cases[] = {
        {[] { return *ScreenViewBuilder(nullptr, "t").build(); },
         "1: [ScreenViewBuilder::ScreenViewBuilder] parameter screen is null"},
        {[] { return *EventBuilder(nullptr, nullptr, "l", nullptr).build(); },
         "1: [EventBuilder::ScreenViewBuilder] parameter category is null"},
        {[] { return *EventBuilder("c", nullptr, "l", nullptr).build(); },
         "1: [EventBuilder::ScreenViewBuilder] parameter action is null"},
        {[&] { return *TimingBuilder(nullptr, nullptr, nullptr, "l").build(); },
         "1: [TimingBuilder::ScreenViewBuilder] parameter category is null"},
        {[&] { return *TimingBuilder("c", nullptr, "n", "l").build(); },
         "1: [TimingBuilder::ScreenViewBuilder] parameter value is null"},
        {[&] { return *TimingBuilder("c", &value, nullptr, "l").build(); },
         "1: [TimingBuilder::ScreenViewBuilder] parameter name is null"},
    };
    for (const auto& c : cases) {
        SdkLogFile log;
        EXPECT_TRUE(c.make().empty()) << c.line;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}

TEST(HitBuildersTest, BuildIsStableAndCopiesAreIndependent)
{
    ParameterBuilder builder;
    ParameterMap* map = builder.build();
    // build() gives the same map again instead of a new one, so a caller may hold the pointer
    // while values are still being set.
    EXPECT_EQ(builder.build(), map);
    builder.setParamString("a", "1");
    EXPECT_EQ(map->at("a"), "\"1\"");  // the pointer shows later changes

    ParameterBuilder copy(builder);
    copy.setParamString("a", "2");
    EXPECT_EQ(builder.build()->at("a"), "\"1\"");

    ParameterBuilder& self = builder;
    // Assigning a builder to itself must not lose entries, as an operator that cleared the map
    // before copying would.
    builder = self;
    EXPECT_EQ(builder.build()->at("a"), "\"1\"");
    builder = copy;
    EXPECT_EQ(builder.build()->at("a"), "\"2\"");
    // Assignment fills the existing map rather than putting another in its place, so a pointer
    // taken earlier stays valid.
    EXPECT_EQ(builder.build(), map);
}

}  // namespace
