/*
 * Runs the message box functions against recorders and checks the text tables they draw on. The
 * fixture installs texts, a box recorder and a usage recorder through process-wide setters before
 * each of its tests and clears them afterwards; the tests then call a Show function and compare
 * what the recorders saw. The remaining tests parse tables from literals, from a temporary folder
 * and from the shipped English file, and do not use the fixture.
 */
#include "common/foundation/message_box.h"

#include <gtest/gtest.h>

#include <set>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "tests/support/test_support.h"

namespace {

// Keeps events in the order they were sent, so a test can check that nothing was sent as well as
// what was.
class RecordingUsage : public IUsageEventSender {
public:
    void SendEvent(int eventNumber, const std::map<int, std::string>& parameters) override
    {
        events.push_back({eventNumber, parameters});
    }
    std::vector<std::pair<int, std::map<int, std::string>>> events;
};

// EXPECT_TRUE does not end a test, so a text that fails to parse is reported with its content and
// an empty table goes back instead of an empty optional being read.
UiTextTable Table(const std::string& text)
{
    auto table = UiTextTable::Parse(text);
    EXPECT_TRUE(table) << text;
    return table.value_or(UiTextTable{});
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first table is empty, so the texts come from the second. 4242 is in neither table,
        // which one of the cases below relies on.
        SetUiTexts(std::make_shared<const UiTexts>(
            UiTextTable{}, Table("1442=Error caption\n1443=Info caption\n1306=Update now?\n1913=Cut short\n"
                                 "1329=Unexpected\n")));
        SetMessageBoxService(&boxes);
        SetUsageEventSender(&usage);
    }
    void TearDown() override
    {
        // The setters were given addresses of fixture members, so they have to be cleared before
        // those members are destroyed.
        SetMessageBoxService(nullptr);
        SetUsageEventSender(nullptr);
        SetUiTexts(nullptr);
    }

    // Notes each box in `shown` and hands out `answers` in order.
    RecordingMessageBoxService boxes;
    RecordingUsage usage;
};

TEST_F(MessageBoxTest, EachFormTakesButtonsAndEventFromItsRuleAndItsLookFromWhatItAsks)
{
    struct Case {
        const char* name;
        std::function<int()> show;
        const char* text;
        const char* caption;
        uint32_t style;
        int eventId;  // -1: no event
    };
    // In these rows an error form keeps the error caption and icon only with a lone OK button.
    // With OK and Cancel it takes the info caption, and the text decides the icon: "composed" gets
    // the exclamation mark, "Keep it?" the question mark. Yes/No rows get the question icon in
    // both forms.
    const Case cases[] = {
        // An error path asking Yes/No is a question all the same.
        {"error, yes/no row", [] { return ShowErrorMessage(nullptr, 1306); }, "Update now?", "Info caption",
         MB_YESNO | MB_ICONQUESTION, 1306},
        {"error, ok/cancel row that does not ask", [] { return ShowErrorMessage(nullptr, 1913); }, "Cut short",
         "Info caption", MB_OKCANCEL | MB_ICONEXCLAMATION, 1913},
        {"error, ok row", [] { return ShowErrorMessage(nullptr, 1329); }, "Unexpected", "Error caption",
         MB_OK | MB_ICONERROR, 1329},
        {"error, id without text or row", [] { return ShowErrorMessage(nullptr, 4242); }, "", "Error caption",
         MB_OK | MB_ICONERROR, 4242},
        {"error text, ok/cancel that does not ask", [] { return ShowErrorText(nullptr, "composed", MB_OKCANCEL); },
         "composed", "Info caption", MB_OKCANCEL | MB_ICONEXCLAMATION, 0},
        {"error text, ok/cancel that asks", [] { return ShowErrorText(nullptr, "Keep it?", MB_OKCANCEL); },
         "Keep it?", "Info caption", MB_OKCANCEL | MB_ICONQUESTION, 0},
        {"error text, full-width question mark", [] { return ShowErrorText(nullptr, "x\xEF\xBC\x9F", MB_OKCANCEL); },
         "x\xEF\xBC\x9F", "Info caption", MB_OKCANCEL | MB_ICONQUESTION, 0},
        // The caller's own icon gives way to the kind's: one icon a box.
        {"error text, caller's icon", [] { return ShowErrorText(nullptr, "composed", MB_OK | MB_ICONINFORMATION, 1329); },
         "composed", "Error caption", MB_OK | MB_ICONERROR, 1329},
        {"info for a yes/no row", [] { return ShowInfoMessage(nullptr, 1306); }, "Update now?", "Info caption",
         MB_YESNO | MB_ICONQUESTION, -1},
        {"info text", [] { return ShowInfoText(nullptr, "done", MB_OK); }, "done", "Info caption",
         MB_OK | MB_ICONINFORMATION, -1},
        {"info text with a question icon", [] { return ShowInfoText(nullptr, "Go?", MB_YESNO | MB_ICONQUESTION); },
         "Go?", "Info caption", MB_YESNO | MB_ICONQUESTION, -1},
        {"info text, yes/no/cancel", [] { return ShowInfoText(nullptr, "Save", MB_YESNOCANCEL); }, "Save",
         "Info caption", MB_YESNOCANCEL | MB_ICONQUESTION, -1},
        {"info text, retry/cancel keeps its kind", [] { return ShowInfoText(nullptr, "again", MB_RETRYCANCEL); },
         "again", "Info caption", MB_RETRYCANCEL | MB_ICONINFORMATION, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders live as long as the test, so without clearing them the size checks would
        // count the boxes and events of earlier rows.
        boxes.shown.clear();
        usage.events.clear();
        c.show();
        // This has to be an ASSERT, since the next lines read element 0.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(boxes.shown[0].caption, c.caption);
        EXPECT_EQ(boxes.shown[0].style, c.style);
        // -1 marks the info forms, which send nothing. 0 is a real value: an error text shown
        // without an id still sends an event, with "0" as its parameter.
        if (c.eventId < 0) {
            EXPECT_TRUE(usage.events.empty());
        } else {
            ASSERT_EQ(usage.events.size(), 1u);
            EXPECT_EQ(usage.events[0].first, 12);
            // The id travels as decimal text under key 43, so 1306 is expected as {43: "1306"}.
            EXPECT_EQ(usage.events[0].second, (std::map<int, std::string>{{43, std::to_string(c.eventId)}}));
        }
    }
}

TEST_F(MessageBoxTest, ReturnsTheButtonPressedAndPassesTheParent)
{
    // Only the address matters; the value is not looked at.
    int parent = 0;
    // Two answers for four calls: the first two calls use them up, and the last two show the
    // fallback.
    boxes.answers = {IDNO, IDYES};
    EXPECT_EQ(ShowErrorMessage(&parent, 1306), IDNO);
    EXPECT_EQ(ShowErrorMessage(&parent, 1306), IDYES);
    EXPECT_EQ(boxes.shown[0].parent, &parent);
    // Once the scripted answers are used up: the first button.
    EXPECT_EQ(ShowInfoMessage(nullptr, 1306), IDYES);
    // The first button depends on the style: 1306 is a Yes/No box and gives IDYES, 1329 has only
    // OK.
    EXPECT_EQ(ShowInfoMessage(nullptr, 1329), IDOK);
}

TEST_F(MessageBoxTest, WithoutADisplayBoxesAreLoggedAndNothingIsConfirmed)
{
    // Takes the recorder's place as the box service. It is a local, so the service pointer has to
    // be set back before the test returns; the usage recorder stays installed.
    HeadlessMessageBoxService headless;
    SetMessageBoxService(&headless);
    std::vector<std::string> logged;
    SetAppLogObserverForTesting([&](int level, const char*, unsigned, const char*, const char*,
                                    const std::string& message) {
        logged.push_back(std::to_string(level) + " " + message);
    });
    // The unattended answers are the declining ones: No for Yes/No and Cancel for OK/Cancel. A
    // lone OK box can only return IDOK.
    EXPECT_EQ(ShowErrorMessage(nullptr, 1306), IDNO);
    EXPECT_EQ(ShowErrorMessage(nullptr, 1913), IDCANCEL);
    EXPECT_EQ(ShowInfoText(nullptr, "done", MB_OK), IDOK);
    // A program that registered no service is told so in the log.
    SetMessageBoxService(nullptr);
    EXPECT_EQ(ShowInfoText(nullptr, "unregistered", MB_OK), IDOK);
    // The observer writes to the local `logged` by reference and must not outlive it.
    SetAppLogObserverForTesting(nullptr);
    // The leading number is the log level. 1306 asks a question and is logged at 4, while 1913
    // with its exclamation icon is logged at 0. With no service registered, a level 0 line comes
    // first, then the same line a headless box writes.
    EXPECT_EQ(logged, (std::vector<std::string>{"4 message box without display [Info caption] Update now?",
                                                "0 message box without display [Info caption] Cut short",
                                                "4 message box without display [Info caption] done",
                                                "0 no message box service registered",
                                                "4 message box without display [Info caption] unregistered"}));
    // The two error messages were reported although no box could be shown; the info texts add
    // nothing.
    EXPECT_EQ(usage.events.size(), 2u);
    EXPECT_EQ(HeadlessMessageBoxService::UnattendedAnswer(MB_YESNOCANCEL), IDCANCEL);
    // The icon bits in the style must not disturb the choice by buttons.
    EXPECT_EQ(HeadlessMessageBoxService::UnattendedAnswer(MB_ABORTRETRYIGNORE | MB_ICONINFORMATION), IDABORT);
}

TEST(UiTextTable, ParsesEntriesEscapesAndRefusesWhatIsNoEntry)
{
    // One input holds a byte order mark, a comment, both line endings, a blank line, blanks around
    // an id and the escapes. Only the first "=" divides an entry, so " 2 =two = three" gives id 2
    // and "two = three".
    auto table = UiTextTable::Parse("\xEF\xBB\xBF# comment\r\n\n1=One\r\n 2 =two = three\n3=a\\nb\\tc\\\\d\n4=\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Find(1), "One");
    EXPECT_EQ(table->Find(2), "two = three");
    EXPECT_EQ(table->Find(3), "a\nb\tc\\d");
    // An entry with nothing after "=" is found and empty, which differs from id 5, which is not
    // found at all.
    EXPECT_EQ(table->Find(4), "");
    EXPECT_FALSE(table->Find(5));

    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad bad[] = {
        {"1=a\nno equals sign\n", "line 2: no \"=\""},
        {"x1=a\n", "line 1: the id is not a number"},
        {"=a\n", "line 1: the id is not a number"},
        {"99999999999=a\n", "line 1: the id is not a number"},
        {"1=a\\q\n", "line 1: unknown escape"},
        {"1=a\\\n", "line 1: unknown escape"},
        {"1=a\n# x\n1=b\n", "line 3: id given twice"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        std::string error;
        // One bad line refuses the whole text, even when the lines before it are good.
        EXPECT_FALSE(UiTextTable::Parse(b.text, &error));
        EXPECT_EQ(error, b.error);
    }
}

TEST(UiTexts, ALanguageFallsBackToEnglishThenToTheEmptyText)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "ENU.txt", "1=One\n2=Two\n");
    testsupport::WriteFile(dir / "DEU.txt", "1=Eins\n");
    // The German file has only id 1, so id 2 comes from the English file and id 3 from neither.
    const UiTexts german = UiTexts::Load(dir.Path(), "DEU");
    EXPECT_EQ(german.Get(1), "Eins");
    EXPECT_EQ(german.Get(2), "Two");
    EXPECT_EQ(german.Get(3), "");
    // No KOR file exists; loading still gives a usable object that answers in English.
    const UiTexts missing = UiTexts::Load(dir.Path(), "KOR");
    EXPECT_EQ(missing.Get(1), "One");
}

TEST(UiTexts, TheShippedEnglishTableHasEveryMessageAndCaption)
{
    std::string error;
    const auto english = UiTextTable::Load(UiTextFolder() / "ENU.txt", &error);
    ASSERT_TRUE(english) << error;
    for (const auto& row : MessageTable) {
        const auto text = english->Find(row.id);
        ASSERT_TRUE(text) << row.symbol;
        EXPECT_FALSE(text->empty()) << row.symbol;
        // A question has buttons to answer it, and Yes and No answer a
        // question. 1614 is asked with the Yes and No of its callers.
        if (text->ends_with("?") && row.id != 1614) {
            EXPECT_EQ(row.style, MB_YESNO) << row.symbol;
        }
        // Looser than the check above: the question mark may stand anywhere in the text, not only
        // at its end.
        if (row.style == MB_YESNO) {
            EXPECT_NE(text->find('?'), std::string::npos) << row.symbol;
        }
    }
    // Asked with Yes and No by the test prints, though no table row says so.
    EXPECT_TRUE(english->Find(1614).value_or("").ends_with("?"));
    for (uint32_t id : {1442u, 1443u, 1174u, 1338u, 61443u}) EXPECT_TRUE(english->Find(id)) << id;
    // The communication message is these four lines in one box: no line
    // says again what another said (a "check ..." in the first as well).
    std::set<std::string> sentences;
    for (uint32_t id : {1363u, 1364u, 1365u, 1366u}) {
        const std::string line = english->Find(id).value_or("");
        for (size_t from = 0; from < line.size();) {
            // A sentence ends at a full stop followed by a blank. In "Check A. Check B." the stop
            // is at 7, so `end` becomes 8, the sentence keeps its stop, and the next one starts at
            // 9, past the blank.
            size_t end = line.find(". ", from);
            end = end == std::string::npos ? line.size() : end + 1;
            const std::string sentence = line.substr(from, end - from);
            // The inner find gives the first blank, the outer one the second, so "Check the
            // cable." yields "Check the". With fewer than two blanks the whole sentence is
            // compared.
            const std::string opening = sentence.substr(0, sentence.find(' ', sentence.find(' ') + 1));  // two words
            EXPECT_TRUE(sentences.insert(opening).second) << id << ": " << sentence;
            from = end + 1;
        }
    }
    // What the program shows before it installs a language.
    SetUiTexts(nullptr);
    EXPECT_EQ(LoadUiString(1329), *english->Find(1329));
}

}  // namespace
