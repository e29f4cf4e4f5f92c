// The base-media assistant's check of what the user typed: separators by UI
// language, the texts that are no number, and the printer's ranges.
#include <gtest/gtest.h>

#include <cmath>

#include "common/custom_media_editor/base_media_assist.h"

namespace {

// The language numbers passed to the assistant. They decide the decimal separator and the order of
// the units.
constexpr int kEnglish = 1, kFrench = 2, kJapanese = 0;

TEST(BaseMediaAssist, AcceptedValues)
{
    struct Case {
        const char* text;
        int language, quantity, unit;
        bool roll;
        std::optional<double> expected;
    };
    // Thickness comes back in micrometres whatever unit was typed: 0.12 mm gives 120, and 31.5 mil
    // times 25.4 gives 800.1. The range depends on roll or sheet, and for weight also on the
    // language: 60 passes on a roll but not as an English sheet, while 64 passes as a Japanese
    // sheet. At the upper end 31.6 mil, or 802.64 micrometres, is refused on a roll.
    const Case cases[] = {
        {"0,12", kFrench, kAssistThickness, kAssistUnitMillimetre, true, 120.0},
        {"0,12", kEnglish, kAssistThickness, kAssistUnitMillimetre, true, std::nullopt},
        {"0.12", kEnglish, kAssistThickness, kAssistUnitMillimetre, true, 120.0},
        {"1.2.3", kEnglish, kAssistWeight, 0, true, std::nullopt},
        {"1.2,3", kFrench, kAssistWeight, 0, true, std::nullopt},
        {"-5", kEnglish, kAssistWeight, 0, true, std::nullopt},
        {"1e3", kEnglish, kAssistWeight, 0, true, std::nullopt},
        {" 80", kEnglish, kAssistWeight, 0, true, std::nullopt},
        {"80.", kEnglish, kAssistWeight, 0, true, 80.0},
        {".", kEnglish, kAssistWeight, 0, true, std::nullopt},
        {"", kEnglish, kAssistWeight, 0, true, std::nullopt},
        {"0", kEnglish, kAssistWeight, 0, true, std::nullopt},
        {"0.0", kEnglish, kAssistWeight, 0, true, std::nullopt},
        {"60", kEnglish, kAssistWeight, 0, true, 60.0},
        {"60", kEnglish, kAssistWeight, 0, false, std::nullopt},
        {"500", kJapanese, kAssistWeight, 0, true, 500.0},
        {"500", kJapanese, kAssistWeight, 0, false, std::nullopt},
        {"64", kJapanese, kAssistWeight, 0, false, 64.0},
        {"31.5", kEnglish, kAssistThickness, kAssistUnitMil, true, 800.1},
        {"31.6", kEnglish, kAssistThickness, kAssistUnitMil, true, std::nullopt},
        {"27.56", kEnglish, kAssistThickness, kAssistUnitMil, false, 700.024},
        {"70", kEnglish, kAssistThickness, kAssistUnitMicrometre, true, 70.0},
        {"69.9", kEnglish, kAssistThickness, kAssistUnitMicrometre, true, std::nullopt},
        {"0.7", kEnglish, kAssistThickness, kAssistUnitMillimetre, false, 700.0},
    };
    for (const Case& c : cases) {
        const std::optional<double> value =
            ValidateBaseMediaInput(c.text, c.language, c.quantity, c.unit, c.roll);
        // Has to be an ASSERT: after a mismatch the lines below would read an expected value that
        // is not there.
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << "\"" << c.text << "\"";
        if (value) {
            // The unit conversion is done in floating point, so 27.56 mil need not equal 700.024
            // exactly.
            EXPECT_NEAR(*value, *c.expected, 1e-9) << c.text;
        }
    }
}

TEST(BaseMediaAssist, UnitOrderByLanguage)
{
    // The entries are string ids, not unit indexes. English puts mil first, French millimetre, and
    // AssistUnitIndexOfString turns an id into the unit that the check above takes.
    EXPECT_EQ(AssistUnitOrder(kEnglish), (std::vector<uint32_t>{1388, 1386, 1387}));
    EXPECT_EQ(AssistUnitOrder(kFrench), (std::vector<uint32_t>{1386, 1387, 1388}));
    EXPECT_EQ(AssistUnitIndexOfString(1388), kAssistUnitMil);
    EXPECT_EQ(AssistUnitIndexOfString(1387), kAssistUnitMicrometre);
    EXPECT_EQ(AssistUnitIndexOfString(1386), kAssistUnitMillimetre);
}

}  // namespace
