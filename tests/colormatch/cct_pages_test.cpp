// The option page's rules and the preview's state and image fitting.

#include <gtest/gtest.h>

#include <deque>

#include "common/colourmatch/cct_option_page.h"
#include "common/colourmatch/cct_preview.h"
#include "tests/support/test_support.h"

namespace {

// Drives the option page's presenter through a fake view, and checks the page's helper functions
// and the preview's state object directly. The fake holds the flags that the presenter reads and
// changes, answers message boxes from a prepared queue, and records the boxes and setup calls. A
// click test sets the flags first, then calls the presenter's handler, and reads the outcome from
// the same flags.
struct FakeOptionView : IEditCustomCctStepOptionView {
    CEditCustomCctStepOptionPresenter* presenter = nullptr;
    std::array<bool, 11> flags{};
    std::vector<uint32_t> boxes;
    // Given out front first, one per box; once the queue is empty, a box answers IDOK.
    std::deque<int> answers;
    bool okEnabled = false;
    std::vector<std::string> calls;

    void SetPresenter(CEditCustomCctStepOptionPresenter* p) override { presenter = p; }
    WindowHandle GetHwnd() override { return nullptr; }
    int ShowMessage(const CctMessageText&, uint32_t) override { return IDOK; }
    int ShowMessageBox(const CctMessageText& text, uint32_t) override
    {
        boxes.push_back(std::get<uint32_t>(text));
        if (answers.empty()) return IDOK;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string SelectFilePath() override { return {}; }
    void OpenHelp() override { calls.push_back("help"); }
    void InitSliders() override { calls.push_back("sliders"); }
    void InitSpins() override { calls.push_back("spins"); }
    void RestoreFlags() override { calls.push_back("flags"); }
    void EnableAuxiliaryControl(bool) override {}
    void EnableOk(bool e) override { okEnabled = e; }
    bool GetOptionFlag(int flag) override { return flags[static_cast<size_t>(flag)]; }
    void SetOptionFlag(int flag, bool on) override { flags[static_cast<size_t>(flag)] = on; }
};

TEST(CctOptionPage, ExclusivePairsClearTheFlagJustClicked)
{
    // The exclusive pairs are n and n + 6 for n = 1 to 3, and either one may be the flag clicked
    // last. Flags 7 and 2 are no pair, so both stay ticked without a warning.
    struct Case {
        int clicked;
        int ticked;  // also ticked before the click
        bool warned;
    };
    for (const Case c : {Case{7, 1, true}, Case{1, 7, true}, Case{8, 2, true}, Case{2, 8, true}, Case{9, 3, true},
                         Case{3, 9, true}, Case{7, 2, false}, Case{1, 0, false}, Case{4, 5, false}}) {
        FakeOptionView view;
        CEditCustomCctStepOptionPresenter presenter(&view);
        view.flags[static_cast<size_t>(c.clicked)] = true;
        // Both flags are set before the handler runs, because a click has already changed its box
        // by then. For a pair the handler clears the clicked flag and leaves the other.
        view.flags[static_cast<size_t>(c.ticked)] = true;
        presenter.OnExclusiveFlagClicked(c.clicked);
        EXPECT_EQ(view.boxes.size(), c.warned ? 1u : 0u) << c.clicked << "/" << c.ticked;
        EXPECT_EQ(view.flags[static_cast<size_t>(c.clicked)], !c.warned);
        if (c.ticked != 0) {
            EXPECT_TRUE(view.flags[static_cast<size_t>(c.ticked)]);
        }
        if (c.warned) {
            EXPECT_EQ(view.boxes[0], IDS_ECC_CCT_MSG_OPTION_EXCLUSIVE);
        }
    }
}

TEST(CctOptionPage, KeepingBlackNeedsConfirmation)
{
    struct Case {
        bool ticked;
        int answer;
        bool after;
        size_t boxes;
    };
    // An answer other than IDOK clears the flag, also 0, which the Windows MessageBox returns when
    // it fails. Unticking asks nothing, so the prepared answer stays in the queue.
    for (const Case c : {Case{true, IDOK, true, 1}, Case{true, IDCANCEL, false, 1}, Case{true, 0, false, 1},
                         Case{false, IDOK, false, 0}}) {
        FakeOptionView view;
        CEditCustomCctStepOptionPresenter presenter(&view);
        view.flags[10] = c.ticked;
        view.answers = {c.answer};
        presenter.OnFlag10Clicked();
        EXPECT_EQ(view.flags[10], c.after) << c.answer;
        EXPECT_EQ(view.boxes.size(), c.boxes);
    }
}

TEST(CctOptionPage, InitializeRestoresAndUnbinds)
{
    FakeOptionView view;
    {
        // The inner scope ends the presenter's life before the view's, so that the test can see it
        // unbind itself.
        CEditCustomCctStepOptionPresenter presenter(&view);
        EXPECT_EQ(view.presenter, &presenter);
        presenter.InitializeView();
        presenter.OnHelp();
    }
    EXPECT_EQ(view.calls, (std::vector<std::string>{"spins", "sliders", "flags", "help"}));
    EXPECT_TRUE(view.okEnabled);
    EXPECT_EQ(view.presenter, nullptr);
}

TEST(CctOptionPage, AdjustTextParsing)
{
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // A leading space or a single sign is accepted, but after it there must be digits to the end.
    // Numbers outside int32_t are refused and not clamped: 2147483647 passes and 2147483648 does
    // not.
    for (const Case c : {Case{"-7", -7}, Case{" 12", 12}, Case{"+3", 3}, Case{"0", 0}, Case{"-2147483648", INT32_MIN},
                         Case{"2147483647", INT32_MAX}, Case{"abc", std::nullopt}, Case{"99999999999", std::nullopt},
                         Case{"2147483648", std::nullopt}, Case{"", std::nullopt}, Case{"-", std::nullopt},
                         Case{" ", std::nullopt}, Case{"12a", std::nullopt}, Case{"1 2", std::nullopt},
                         Case{"+-3", std::nullopt}, Case{"0x10", std::nullopt}}) {
        EXPECT_EQ(CctParseAdjustText(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(CctOptionPage, HelpPageByLanguageOnlyWhenPresent)
{
    testsupport::TempDir dir;
    // Runs before the files exist: a path is returned only when its page is there.
    EXPECT_EQ(CctHelpPage(dir.Path(), 0), std::nullopt);
    testsupport::WriteFile(dir / "index.html", "ja");
    testsupport::WriteFile(dir / "index-en.html", "en");
    EXPECT_EQ(CctHelpPage(dir.Path(), 0), dir / "index.html");
    EXPECT_EQ(CctHelpPage(dir.Path(), 1), dir / "index-en.html");
    // Language 5 has no page of its own and gets the English one.
    EXPECT_EQ(CctHelpPage(dir.Path(), 5), dir / "index-en.html");
}

TEST(CctPreview, FitRectKeepsAspectAndCentres)
{
    struct Case {
        int w, h, W, H;
        CctRect expected;
    };
    // One side fills the window and the other follows by integer division. 3 x 7 in 100 x 100
    // takes the full height, the width 3 * 100 / 7 = 42 and the left edge (100 - 42) / 2 = 29. 50
    // x 50 in 300 x 200 takes the full width, so it is 300 high and starts at (200 - 300) / 2 =
    // -50, above the window. A zero width gives an empty rectangle.
    for (const Case c : {Case{100, 200, 300, 300, {75, 0, 150, 300}},   // portrait: full height
                         Case{200, 100, 300, 300, {0, 75, 300, 150}},   // landscape: full width
                         Case{50, 50, 300, 200, {0, -50, 300, 300}},    // square counts as landscape
                         Case{3, 7, 100, 100, {29, 0, 42, 100}},        // truncated, integer centring
                         Case{0, 10, 100, 100, {}}, Case{10, 10, 0, 100, {}}}) {
        EXPECT_EQ(CctFitRect(c.w, c.h, c.W, c.H), c.expected) << c.w << "x" << c.h << " in " << c.W << "x" << c.H;
    }
}

TEST(CctPreview, StateChoosesImageGuideAndControls)
{
    PreviewImagePaths images;
    for (size_t i = 0; i < images.paths.size(); ++i) images.paths[i] = "img" + std::to_string(i);
    struct Case {
        CctPreviewChoices choices;
        const char* shown;
        uint32_t guide;
        bool listEnabled;
        bool saveEnabled;
    };
    // Fill colour n shows image n + 1, difference mode shows image 8, and unadjusted shows image 0
    // ahead of both. The guide bar and the list depend on difference mode, saving on unadjusted.
    for (const Case c : {Case{{0, false, false}, "img1", kCctGuideBarFill, true, true},
                         Case{{6, false, false}, "img7", kCctGuideBarFill, true, true},
                         Case{{3, true, false}, "img8", kCctGuideBarDifference, false, true},
                         Case{{3, true, true}, "img0", kCctGuideBarDifference, false, false},
                         Case{{2, false, true}, "img0", kCctGuideBarFill, true, false}}) {
        CctPreviewState state(images, c.choices);
        EXPECT_EQ(state.ShownImage(), c.shown);
        EXPECT_EQ(state.GuideBar(), c.guide);
        EXPECT_EQ(state.FillListEnabled(), c.listEnabled);
        EXPECT_EQ(state.GuideLabelsEnabled(), !c.listEnabled);
        EXPECT_EQ(state.SaveEnabled(), c.saveEnabled);
    }
    CctPreviewState state(images, {});
    // Fill colours run from 0 to 6, so the numbers on either side are refused.
    EXPECT_FALSE(state.SelectFillColour(7));
    EXPECT_FALSE(state.SelectFillColour(-1));
    EXPECT_TRUE(state.SelectFillColour(4));
    EXPECT_EQ(state.ShownImage(), "img5");
    state.SetDifferenceMode(true);
    state.SetUnadjusted(true);
    // The next opening starts from what was chosen.
    CctPreviewState reopened(images, state.Choices());
    // The colour is kept although the two modes hide it behind image 0.
    EXPECT_EQ(reopened.Choices().fillColour, 4);
    EXPECT_TRUE(reopened.Choices().differenceMode);
    EXPECT_TRUE(reopened.Choices().unadjusted);
}

}  // namespace
