// The MIT parameter rules on records built in memory: each kind of read and
// write rule, and a read followed by a write giving back the field's bits
// for every parameter and every width, top bit set included.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "common/media_files/mit_param_table.h"

namespace {

// All 128 bits set, so a rule that asks whether an item came back gets yes whichever bit it looks
// at. The value-initialised mask below is the opposite case.
constexpr MitItemMask kAllBack{~uint64_t{0}, ~uint64_t{0}};
constexpr MitItemMask kNothingBack{};

// Bits count from 0 at the low end, so GroupB({5, 2}) gives 0x24. The 64-bit one being shifted is
// what allows numbers above 31; a number must stay below 64. Group A is left at its default.
MitItemMask GroupB(std::initializer_list<unsigned> bits)
{
    MitItemMask mask;
    for (unsigned bit : bits) mask.groupB |= uint64_t{1} << bit;
    return mask;
}

const MitParamRule& Rule(int32_t id)
{
    const MitParamRule* rule = FindMitParamRule(id);
    EXPECT_NE(rule, nullptr) << id;
    return *rule;
}

// Two results have to be told apart: an empty string is a text the rule produced, while nullopt
// means the parameter keeps what it had. Both count as converted, so the flag is expected to be
// true either way.
std::optional<std::string> Text(int32_t id, const MIT_DATA& record, const MitItemMask& back)
{
    bool converted = false;
    std::optional<std::string> text = MitParamText(Rule(id), record, back, converted);
    EXPECT_TRUE(converted);
    return text;
}

TEST(MitParamRead, EachRuleKind)
{
    // Zeroing matters beyond tidiness: image_process_manage_tvl_drop stays 0 through the table,
    // which is what the row "drop rank without drop 2" depends on.
    MIT_DATA record{};
    record.mecha_paper_tube_outter_size = 125;
    // This field and the next get the same bit pattern, so the table shows one pattern read two
    // ways: -2147483647 signed and 2147483649 unsigned.
    record.mecha_duty_print_user = 0x80000001u;
    record.mecha_new_meppros_ref_spe = 0x80000001u;
    record.media_length = 0xFFFFFFFFu;
    record.mecha_slant_level = -3;
    record.tvl_lf_hasdone = 255;
    record.tvl_custom_yn = 65535;
    record.mecha_escape_flag = 7;
    record.process_print_mode_tvldroprank_cad = 9;
    record.process_dry_band = 11;

    struct Case {
        const char* what;
        int32_t id;
        MitItemMask back;
        std::optional<std::string> text;
    };
    // The rows for 47 show a compound condition: bit 5 alone gives an empty text, and it takes bit
    // 2 or bit 19 beside it to give "7".
    const Case cases[] = {
        {"tenths", 46, GroupB({6}), "12.5"},
        {"tenths without its bit", 46, kNothingBack, ""},
        {"signed 32-bit with the top bit", 17, kNothingBack, "-2147483647"},
        {"unsigned 32-bit with the top bit", 43, GroupB({2}), "2147483649"},
        {"unsigned without its bit", 43, kNothingBack, ""},
        {"unsigned, always", 1045, kNothingBack, "4294967295"},
        {"slant level", 30, kNothingBack, "-3"},
        {"8-bit", 4, kNothingBack, "255"},
        {"16-bit", 1, kNothingBack, "65535"},
        {"kept unless its bit came back", 27, kNothingBack, std::nullopt},
        {"set when its bit came back", 27, kAllBack, "11"},
        {"escape flag with B2", 47, GroupB({5, 2}), "7"},
        {"escape flag with B19", 47, GroupB({5, 19}), "7"},
        {"escape flag alone", 47, GroupB({5}), ""},
        {"drop rank without drop 2", 8, GroupB({13}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(c.id, record, c.back), c.text);
    }
    // A zero whose bit came back reads "0", with no decimal, and differs from the empty text of a
    // missing bit.
    record.mecha_paper_tube_outter_size = 0;
    EXPECT_EQ(Text(46, record, GroupB({6})), "0");
    // The drop rank needs both conditions: mode 2 here and bit 13 in the mask. The last check
    // drops the bit while the mode stays at 2, and the text is empty again.
    record.image_process_manage_tvl_drop = 2;
    EXPECT_EQ(Text(8, record, GroupB({13})), "9");
    EXPECT_EQ(Text(8, record, kNothingBack), "");
}

TEST(MitParamWrite, EachRuleKind)
{
    struct Case {
        const char* what;
        int32_t id;
        std::string text;
        MitItemMask fileMask;
        bool writes;
        uint32_t bits;    // the field afterwards
        bool addsBit;     // its group-B bit joined the mask
    };
    // Tenths are cut, not rounded: 12.56 becomes 125. As 0.7 has no exact binary form, a product
    // landing just below 7 would be cut to 6, so that row pins 7. The atoi rows keep the low 16
    // bits, so 70000 becomes 4464. Empty text writes 0 without adding the bit for 46 and 43, but
    // is refused for 17 and 1045.
    const Case cases[] = {
        {"tenths", 46, "12.5", kAllBack, true, 125, true},
        {"tenths cut after the first decimal", 46, "12.56", kAllBack, true, 125, true},
        {"tenths of a binary fraction", 46, "0.7", kAllBack, true, 7, true},
        {"negative tenths", 46, "-12.5", kAllBack, true, static_cast<uint32_t>(-125), true},
        {"empty tenths", 46, "", kAllBack, true, 0, false},
        {"signed number, negative", 17, "-2147483647", kAllBack, true, 0x80000001u, false},
        {"signed number, large", 17, "4294967295", kAllBack, true, 0xFFFFFFFFu, false},
        {"signed number, not a number", 17, "12x", kAllBack, false, 0, false},
        {"signed number, empty", 17, "", kAllBack, false, 0, false},
        {"unsigned number refuses a sign", 43, "-1", kAllBack, false, 0, false},
        {"unsigned number", 43, "5", kAllBack, true, 5, true},
        {"unsigned number, empty", 43, "", kAllBack, true, 0, false},
        {"16-bit number keeps its low bits", 29, "65537", kAllBack, true, 1, false},
        {"16-bit number refuses a sign", 29, "-1", kAllBack, false, 0, false},
        {"atoi keeps the low bits", 1, "70000", kAllBack, true, 70000 & 0xFFFF, false},
        {"atoi of leading digits", 1, " 12abc", kAllBack, true, 12, false},
        {"atoi of no digits", 1, "abc", kAllBack, true, 0, false},
        {"atoi of a negative", 1, "-1", kAllBack, true, 0xFFFF, false},
        {"only when read from the file", 27, "abc", kNothingBack, true, 0, false},
        {"when read from the file", 27, "11", kAllBack, true, 11, false},
        {"drop mode adds no bit", 490, "2", kAllBack, true, 2, false},
        {"media length must parse", 1045, "", kAllBack, false, 0, false},
        {"drop rank", 8, "3", kAllBack, true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Record and mask start afresh for each row, so the field's bits and a nonzero group B can
        // only come from this one write.
        MIT_DATA record{};
        MitItemMask mask;
        std::deque<std::string> texts;
        const MitParamRule& rule = Rule(c.id);
        EXPECT_EQ(SetMitParamField(rule, c.text, c.fileMask, record, mask, texts), c.writes);
        // For a refused text only the return value is checked; the last two columns of such rows
        // are fillers.
        if (!c.writes) continue;
        EXPECT_EQ(MitFieldBits(rule, record), c.bits);
        EXPECT_EQ(mask.groupB != 0, c.addsBit);
    }
}

TEST(MitParamWrite, TextFields)
{
    MIT_DATA record{};
    MitItemMask mask;
    // One deque serves all the writes below; appending to a deque leaves references to its earlier
    // strings valid.
    std::deque<std::string> texts;
    EXPECT_TRUE(SetMitParamField(Rule(0), std::string(255, 'g'), kAllBack, record, mask, texts));
    EXPECT_EQ(std::string(record.media_guid_guid), std::string(255, 'g'));
    // The GUID's buffer holds 256 wide characters with the terminator.
    EXPECT_FALSE(SetMitParamField(Rule(0), std::string(256, 'g'), kAllBack, record, mask, texts));
    // A thousand characters pass here, so the 255-character limit belongs to rule 0 and is not
    // shared by all text fields.
    EXPECT_TRUE(SetMitParamField(Rule(2), std::string(1000, 'p'), kAllBack, record, mask, texts));
    // The byte 0xFF cannot occur in UTF-8, so the conversion has to fail whatever the length.
    EXPECT_FALSE(SetMitParamField(Rule(3), "\xff not UTF-8", kAllBack, record, mask, texts));
}

// Whatever a field holds, its text writes back the same bits: an unedited
// media keeps every byte.
TEST(MitParamRoundTrip, EveryParameterKeepsItsBits)
{
    // The values sit on both sides of the sign bit for 8, 16 and 32 bits, where a wrong signedness
    // or width would change the text.
    const uint32_t values[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u,
                               0x80000001u, 0xFFFFFFFFu};
    for (const MitParamRule& rule : MitParamRules()) {
        if (rule.write == MitWriteRule::Text) continue;
        for (uint32_t value : values) {
            SCOPED_TRACE(std::to_string(rule.id) + " holding " + std::to_string(value));
            MIT_DATA source{};
            // Without mode 2 the drop rank would read as empty. It is set before the field under
            // test, so that the drop mode's own parameter can still overwrite it with the value.
            source.image_process_manage_tvl_drop = 2;
            SetMitFieldBits(rule, source, value);
            // The bits are read back instead of using the value itself, because a narrow field
            // keeps only its low part: 0x80000001 in an 8-bit field is 1.
            const uint32_t bits = MitFieldBits(rule, source);
            const std::optional<std::string> text = Text(rule.id, source, kAllBack);
            ASSERT_TRUE(text.has_value());
            // A separate zeroed record, so matching bits can only have travelled through the text.
            MIT_DATA target{};
            MitItemMask mask;
            std::deque<std::string> texts;
            ASSERT_TRUE(SetMitParamField(rule, *text, kAllBack, target, mask, texts)) << *text;
            EXPECT_EQ(MitFieldBits(rule, target), bits) << *text;
        }
    }
}

}  // namespace
