// The driver step's presenter over a scripted view: when the step may end,
// what the driver button does with and without a queue of the printer.

#include "common/update_send/update_printer_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/document/tvl_doc.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "tests/support/test_support.h"

namespace {

// The answers hasQueue and confirmAnswer may be changed between calls, and the counters and the
// message list let a test tell a step that was skipped from one that was taken.
class FakeDriverView : public IUpdatePrinterDriverView {
public:
    void SetPresenter(CUpdatePrinterDriverPresenter* presenter) override { bound = presenter; }
    WindowHandle GetHwnd() override { return nullptr; }
    int ConfirmExit() override
    {
        ++confirms;
        return confirmAnswer;
    }
    int ShowMessage(const std::string& text, uint32_t) override
    {
        messages.push_back(text);
        return IDOK;
    }
    bool HasDriverQueue() override { return hasQueue; }
    int OpenPrinterDriver() override
    {
        ++opened;
        return 0;
    }

    CUpdatePrinterDriverPresenter* bound = nullptr;
    bool hasQueue = false;
    int confirmAnswer = IDOK;
    int confirms = 0;
    int opened = 0;
    std::vector<std::string> messages;
};

// Members are built in the order of their declaration: tmp_ takes its value from dir, and document
// comes last, so it is built after TMPDIR is set and destroyed before tmp_ and dir.
class UpdatePrinterDriverTest : public ::testing::Test {
protected:
    UpdatePrinterDriverTest()
    {
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        CPrinterDiscoverData printer;
        printer.SetItem(kDiscoverItemDeviceName, "WQ-4400");
        std::string temp;
        document.GetTvlTempDir(&temp);
        // The one key "printer" is added, made the master and made the current presenter; the
        // device name set above is what the message about a missing queue must contain.
        document.AddPrinterMediaPresenter("printer", CPrinterMediaPresenter(printer, temp, temp + "/p", true, false));
        document.SetMasterPresenterKey("printer");
        document.SetPresenterKey("printer");
    }
    // SetUiTexts reaches beyond the fixture, so the texts are taken away again before the next
    // test.
    ~UpdatePrinterDriverTest() override { SetUiTexts(nullptr); }

    testsupport::TempDir dir;
    testsupport::ScopedEnv tmp_{"TMPDIR", dir.Path().string()};
    CTVLDoc document;
};

}  // namespace

TEST_F(UpdatePrinterDriverTest, WhenTheStepMayEnd)
{
    struct Case {
        const char* what;
        bool hasQueue;
        bool openFirst;
        uint32_t stored;  // "IsConfirmUpdatePrinterDriverMedia"
        int answer;
        bool canFinish;
        int confirms;
    };
    // The answers work against the expected end: the first row and the last two would cancel if
    // asked, so canFinish true with 0 confirms shows that the question was not put. Stored values
    // 0 and 1 both lead to the question, 2 does not.
    const Case cases[] = {
        {"no queue of the printer", false, false, 1, IDCANCEL, true, 0},
        {"queue, driver not opened, asked and confirmed", true, false, 1, IDOK, true, 1},
        {"queue, driver not opened, asked and cancelled", true, false, 0, IDCANCEL, false, 1},
        {"queue, question turned off", true, false, 2, IDCANCEL, true, 0},
        {"queue, driver opened", true, true, 1, IDCANCEL, true, 0},
    };
    for (const Case& c : cases) {
        FakeDriverView view;
        view.hasQueue = c.hasQueue;
        view.confirmAnswer = c.answer;
        std::vector<std::string> read;
        {
            CUpdatePrinterDriverPresenter presenter(&view, document, [&](const char* name) {
                read.emplace_back(name);
                return c.stored;
            });
            EXPECT_EQ(view.bound, &presenter) << c.what;
            if (c.openFirst) presenter.UpdateDriver();
            EXPECT_EQ(presenter.CanFinish(), c.canFinish) << c.what;
            EXPECT_EQ(view.confirms, c.confirms) << c.what;
            // Where the question depends on the setting, it must be read once and under this name;
            // for the other rows the test leaves open whether it is read.
            if (c.hasQueue && !c.openFirst) {
                EXPECT_EQ(read, std::vector<std::string>{kConfirmDriverValue}) << c.what;
            }
        }
        // The inner block ends the presenter before the view, and the presenter must have unbound
        // itself by then.
        EXPECT_EQ(view.bound, nullptr) << c.what;
    }
}

TEST_F(UpdatePrinterDriverTest, TheDriverButtonOpensTheQueueOrSaysThatThereIsNone)
{
    FakeDriverView view;
    CUpdatePrinterDriverPresenter presenter(&view, document, [](const char*) { return 1u; });
    presenter.UpdateDriver();
    EXPECT_EQ(view.opened, 0);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find("WQ-4400"), std::string::npos) << view.messages[0];
    EXPECT_EQ(view.messages[0].find("%s"), std::string::npos) << view.messages[0];
    EXPECT_FALSE(presenter.DriverOpened());

    // The same presenter now finds a queue, so the button has to ask the view at the press and not
    // rely on what it saw before. The message count below must stay at 1.
    view.hasQueue = true;
    presenter.UpdateDriver();
    EXPECT_EQ(view.opened, 1);
    EXPECT_TRUE(presenter.DriverOpened());
    EXPECT_EQ(view.messages.size(), 1u);

    // Without a current printer nothing is shown.
    CTVLDoc empty;
    FakeDriverView other;
    CUpdatePrinterDriverPresenter lost(&other, empty, [](const char*) { return 1u; });
    lost.UpdateDriver();
    EXPECT_TRUE(other.messages.empty());
}
