// The precedence of the name checks' answers for a new custom media and for
// a rename, and the rename itself on the demo printer's media: nothing is
// asked of the printer for unchanged names, and the new names reach the
// printer's presenter together or not at all.
#include <gtest/gtest.h>

#include "common/custom_media_editor/media_name_rules.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "tests/custom_media/media_set_fixture.h"

namespace {

using F = MediaNameField;
using K = NameRuleOutcome::Kind;

// One row of either precedence table: the codes the name checks returned and the decision expected
// from them. 0 is accepted, 28 taken, 29 prohibited and 30 too long; other codes fall under
// kOther. The rename rows leave the English code at 0 because RenameNameRule takes two codes.
struct RuleCase {
    uint32_t panel, driver, english;
    K kind;
    F focus;
    uint32_t message;
    std::vector<F> shorten;
};

TEST(NameRules, NewCustomMediaPrecedence)
{
    // The order is prohibited, too long, taken, anything else, whichever field the code belongs
    // to. In 28/0/30 the long English name wins over the taken panel name. Among equal answers the
    // taken one focuses the first field and the long one the last.
    const RuleCase cases[] = {
        {0, 0, 0, K::kAccepted, F::kPanel, 0, {}},
        // a prohibited character before everything, panel first
        {30, 29, 28, K::kProhibited, F::kDriver, 0, {}},
        {28, 30, 29, K::kProhibited, F::kEnglishPanel, 0, {}},
        // every long name shortened at once, focus on the last
        {30, 30, 0, K::kTooLong, F::kDriver, 1368, {F::kPanel, F::kDriver}},
        {28, 0, 30, K::kTooLong, F::kEnglishPanel, 1368, {F::kEnglishPanel}},
        {0, 28, 28, K::kTaken, F::kDriver, 1335, {}},
        {5, 28, 0, K::kTaken, F::kDriver, 1335, {}},
        {0, 0, 7, K::kOther, F::kEnglishPanel, 1329, {}},
    };
    for (const RuleCase& c : cases) {
        const NameRuleOutcome outcome = DecideNameRule(c.panel, c.driver, c.english);
        // All rows share the same assertions, so the label with the three codes is what tells a
        // failing row apart.
        const std::string label = std::to_string(c.panel) + "/" + std::to_string(c.driver) + "/" + std::to_string(c.english);
        EXPECT_EQ(outcome.kind, c.kind) << label;
        EXPECT_EQ(outcome.focus, c.focus) << label;
        EXPECT_EQ(outcome.messageId, c.message) << label;
        EXPECT_EQ(outcome.shorten, c.shorten) << label;
    }
    EXPECT_EQ(DecideNameRule(30, 30, 30).logLines.size(), 3u) << "one line per long name";
}

TEST(NameRules, RenamePrecedence)
{
    // For a rename, taken comes before too long, the reverse of the order for a new media: 28/30
    // reports the panel name as taken and shortens nothing. In 9/30 the long driver name still
    // wins over an unlisted code of the panel name.
    const RuleCase cases[] = {
        {0, 0, 0, K::kAccepted, F::kPanel, 0, {}},
        {28, 29, 0, K::kProhibited, F::kDriver, 0, {}},
        // a taken name before a long one; the long driver name is not shortened
        {28, 30, 0, K::kTaken, F::kPanel, 1451, {}},
        {30, 28, 0, K::kTaken, F::kDriver, 1451, {}},
        {30, 30, 0, K::kTooLong, F::kDriver, 1368, {F::kPanel, F::kDriver}},
        {30, 0, 0, K::kTooLong, F::kPanel, 1368, {F::kPanel}},
        {0, 30, 0, K::kTooLong, F::kDriver, 1368, {F::kDriver}},
        {9, 30, 0, K::kTooLong, F::kDriver, 1368, {F::kDriver}},
        {0, 9, 0, K::kOther, F::kDriver, 1329, {}},
    };
    for (const RuleCase& c : cases) {
        const NameRuleOutcome outcome = RenameNameRule(c.panel, c.driver);
        const std::string label = std::to_string(c.panel) + "/" + std::to_string(c.driver);
        EXPECT_EQ(outcome.kind, c.kind) << label;
        EXPECT_EQ(outcome.focus, c.focus) << label;
        EXPECT_EQ(outcome.messageId, c.message) << label;
        EXPECT_EQ(outcome.shorten, c.shorten) << label;
    }
    // The English name is judged on its own, with the same meaning of the codes. A taken name
    // gives 1451 as in the other rename rows, not the 1335 of a new media.
    EXPECT_EQ(RenameEnglishRule(28).messageId, 1451u);
    EXPECT_EQ(RenameEnglishRule(30).shorten, std::vector<F>{F::kEnglishPanel});
    EXPECT_EQ(RenameEnglishRule(29).kind, K::kProhibited);
    EXPECT_EQ(RenameEnglishRule(3).messageId, 1329u);
}

TEST(NameRules, ImproprietyTextAndBlankNames)
{
    // The English field has a text of its own, 1681, when the second argument is 0. With 1 it
    // shares 1450 with the panel name.
    EXPECT_EQ(ImproprietyMessageId(F::kEnglishPanel, 0), 1681u);
    EXPECT_EQ(ImproprietyMessageId(F::kEnglishPanel, 1), 1450u);
    EXPECT_EQ(ImproprietyMessageId(F::kPanel, 0), 1450u);
    // Spaces and tabs do not count as a name, but one other character among them is enough.
    EXPECT_FALSE(HasNameCharacter(" \t "));
    EXPECT_FALSE(HasNameCharacter(""));
    EXPECT_TRUE(HasNameCharacter(" a "));
}

TEST(NameRules, AControlCharacterIsNamedByItsCodeInTheText)
{
    struct Case {
        const char* what;
        const char* shown;
    };
    // Control characters are recognised by code point, not by byte. C2 85 decodes to 2 * 64 + 5 =
    // 133, which is U+0085, while C2 A0 has the same first byte and stays as it is. Codes are set
    // apart by single spaces, with none at the start or end.
    const Case cases[] = {
        {"\t", "U+0009"},
        {"\x7F", "U+007F"},
        {"\xC2\x85", "U+0085"},                  // C1 next line, two bytes
        {"Gloss\tPaper", "Gloss U+0009 Paper"},   // a whole name
        {"\r\n", "U+000D U+000A"},
        {"\xC2\xA0", "\xC2\xA0"},                // no control character
        {"*", "*"},
        {"\xE2\x80\x8B", "\xE2\x80\x8B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VisibleCharacters(c.what), c.shown);
    }
    EXPECT_EQ(ImproprietyText(F::kPanel, 1, "\t"), "The name contains a character that cannot be used: U+0009");
}

// ---- the rename on the demo printer -------------------------------------------------------

class RecordingNameView : public IMediaNameView {
public:
    void ShowNames(const std::string& p, const std::string& d, const std::string& e) override
    {
        panel = p;
        driver = d;
        english = e;
    }
    void EnableEnglishPanel(bool enabled) override { englishEnabled = enabled; }
    void HideEnglishPanel() override { englishHidden = true; }
    void EnableAccept(bool enabled) override { acceptEnabled = enabled; }
    void FocusName(MediaNameField field) override { focus = field; }
    void EndDialog(int r) override { result = r; }

    std::string panel, driver, english;
    bool englishEnabled = true;
    bool englishHidden = false;
    bool acceptEnabled = true;
    MediaNameField focus = MediaNameField::kPanel;
    // Stays 0 until EndDialog is called. IDOK is 1, so 0 after OnOk means that the dialog is still
    // open.
    int result = 0;
};

class RenameTest : public mediasets::MediaSetFixture {
protected:
    void SetUp() override
    {
        MediaSetFixture::SetUp();
        SetMessageBoxService(&boxes);
        const auto english = UiTextTable::Load(testsupport::SourceFolder() / "resources" / "texts" / "ENU.txt");
        ASSERT_TRUE(english.has_value());
        SetUiTexts(std::make_shared<const UiTexts>(*english, *english));
        const auto set = LoadPrinter(mediasets::kModelA, dir.Path() / "printer");
        doc.AddPrinterMediaPresenter("printer", *set);
        doc.SetMasterPresenterKey("printer");
        doc.SetPresenterKey("printer");
        ASSERT_TRUE(doc.GetPrinterMediaPresenter("printer", &printer));
        steps.checkReceive = [this](CPrinterMediaPresenter&, bool* available) {
            ++printerCalls;
            *available = printerReady;
            return 0u;
        };
        steps.receive = [this](CPrinterMediaPresenter&, const std::string&, int32_t) {
            ++printerCalls;
            return 0u;
        };
        steps.setName = [this](CMediaPresenter& p, const std::string& key, const std::string& panel,
                               const std::string& driver, int32_t language) {
            // Calls are counted from 1, so a failingStore of 0 never matches and lets every call
            // through. A match fails that one call with 7 and leaves the presenter untouched;
            // later calls go through again.
            if (++stores == failingStore) return 7u;
            return p.SetMediaNameByMediaId(key, panel, driver, language);
        };
    }
    // The service points at a member of the fixture and is unregistered while that member still
    // exists.
    void TearDown() override
    {
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
        MediaSetFixture::TearDown();
    }

    // Selects the media in the all-media list.
    std::string Select(const std::string& guid)
    {
        // The document selects by position in the all-media list, so the key is first turned into
        // its index in the media order. The key is returned for reading the names back later.
        const std::vector<std::string> order = printer->GetMediaDataStore().GetPopHeader().GetMediaOrder();
        const auto at = std::find(order.begin(), order.end(), mediasets::Key(guid));
        EXPECT_NE(at, order.end());
        doc.SetSelectionIndex(0);
        doc.SetIdList({static_cast<int>(at - order.begin())});
        return *at;
    }
    std::pair<std::string, std::string> Names(const std::string& key, int32_t language)
    {
        std::pair<std::string, std::string> names;
        // Reads from the presenter and not from the view, so the result shows what was stored. The
        // pair holds the panel name first and the driver name second.
        printer->GetMediaNamebyMediaID(key, names.first, names.second, language);
        return names;
    }

    RecordingMessageBoxService boxes;
    CTVLDoc doc;
    CPrinterMediaPresenter* printer = nullptr;
    RenameSteps steps;
    int printerCalls = 0;
    bool printerReady = true;
    int stores = 0;
    int failingStore = 0;
    RecordingNameView view;
};

constexpr const char* kStudioGlossy = "5F2C1A7E-3B4D-4E8A-9C21-0A1B2C3D4E01";

TEST_F(RenameTest, UnchangedNamesEndWithoutAskingThePrinter)
{
    // The selection has to be made before OnInitDialog, which takes the media to rename from the
    // document.
    Select(kStudioGlossy);
    CEditMediaNamePresenter rename(doc, steps);
    ASSERT_TRUE(rename.OnInitDialog(view));
    EXPECT_EQ(view.panel, "Studio Glossy");
    EXPECT_TRUE(rename.IsCustom());
    EXPECT_FALSE(view.englishEnabled) << "the English name follows the panel name in the English interface";
    // Hands back exactly the names that were shown. The dialog ends with IDOK, yet neither of the
    // two counted printer steps is reached.
    rename.OnOk(view, view.panel, view.driver, view.english);
    EXPECT_EQ(view.result, IDOK);
    EXPECT_FALSE(rename.IsNameChanged());
    EXPECT_EQ(printerCalls, 0);
}

TEST_F(RenameTest, MakersMediaHidesTheEnglishName)
{
    Select(mediasets::kSemigloss);
    CEditMediaNamePresenter rename(doc, steps);
    ASSERT_TRUE(rename.OnInitDialog(view));
    EXPECT_TRUE(view.englishHidden);
    EXPECT_FALSE(rename.IsCustom());
}

TEST_F(RenameTest, TakenNameAndUnreadyPrinterStoreNothing)
{
    const std::string key = Select(kStudioGlossy);
    CEditMediaNamePresenter rename(doc, steps);
    ASSERT_TRUE(rename.OnInitDialog(view));
    // The panel name belongs to another media. The answer comes from the name check, before the
    // printer is contacted, so the call count is still 0.
    rename.OnOk(view, "Premium Glossy 250", "Studio Glossy", "Premium Glossy 250");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(1451));
    EXPECT_EQ(printerCalls, 0);

    // The names are free this time, so the rename gets as far as the printer, which reports itself
    // unavailable. The old name must remain and the dialog must stay open.
    printerReady = false;
    rename.OnOk(view, "Studio Glossy II", "Studio Glossy II", "Studio Glossy II");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, CannotCommunicateText());
    EXPECT_EQ(std::count(boxes.shown[1].text.begin(), boxes.shown[1].text.end(), '\n'), 3);
    EXPECT_EQ(Names(key, 1).first, "Studio Glossy");
    EXPECT_EQ(view.result, 0);
}

TEST_F(RenameTest, NamesChangeTogetherOrNotAtAll)
{
    const std::string key = Select(kStudioGlossy);
    CEditMediaNamePresenter rename(doc, steps);
    ASSERT_TRUE(rename.OnInitDialog(view));
    failingStore = 2;  // the English names are stored, the names of the language fail
    rename.OnOk(view, "Studio Glossy II", "Studio Glossy Two", "Studio Glossy II");
    EXPECT_EQ(view.result, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(1329));
    // Both old names are read back although one of the two stores had been let through.
    EXPECT_EQ(Names(key, 1), (std::pair<std::string, std::string>{"Studio Glossy", "Studio Glossy"}));

    failingStore = 0;
    // The same dialog tries again, which shows that a failed attempt leaves it usable. Panel and
    // driver names differ here, so a mix-up of the two would be noticed below.
    rename.OnOk(view, "Studio Glossy II", "Studio Glossy Two", "Studio Glossy II");
    EXPECT_EQ(view.result, IDOK);
    EXPECT_TRUE(rename.IsNameChanged());
    EXPECT_EQ(Names(key, 1), (std::pair<std::string, std::string>{"Studio Glossy II", "Studio Glossy Two"}));
}

}  // namespace
