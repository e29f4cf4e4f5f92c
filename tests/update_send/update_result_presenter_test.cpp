/*
 * Runs the update result dialog's driver step against a scripted view, a fixed list of print
 * queues and a launcher that starts nothing. Each case hands its queues to the presenter through a
 * factory and its answers through the view, then calls StartDriverUtility once. The ids shown and
 * the command line recorded afterwards tell which way the step went. View and launcher are
 * declared before the presenter, which holds pointers to both, so they outlive it.
 */
#include "common/update_send/update_result_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/foundation/message_box.h"

namespace {

class FixedQueues : public pdiscovery::PrintQueueSource {
public:
    explicit FixedQueues(std::vector<pdiscovery::LocalQueue> queues) : queues_(std::move(queues)) {}
    // The list of installed drivers fails here, so the expected matches have to come from the
    // queues' own fields.
    bool Drivers(std::vector<pdiscovery::InstalledDriver>&, uint32_t&) override { return false; }
    bool Queues(std::vector<pdiscovery::LocalQueue>& out, uint32_t&) override
    {
        out = queues_;
        return true;
    }

private:
    std::vector<pdiscovery::LocalQueue> queues_;
};

class FakeView : public IUpdateResultView {
public:
    void SetPresenter(CUpdateResultPresenter* presenter) override { bound = presenter; }
    // The scripted answer counts for the driver question alone; other messages get IDOK.
    // ShowMessageBox writes to the same list, so the order across both kinds is checked too.
    int ShowMessage(uint32_t id, uint32_t) override
    {
        shown.push_back(id);
        return id == kUpdateDriverMediaQuestionId ? answer : IDOK;
    }
    int ShowMessageBox(uint32_t id, uint32_t) override
    {
        shown.push_back(id);
        return IDOK;
    }
    // An empty choice stands for a cancelled dialog.
    int SelectPrintQueue(const std::vector<std::string>& queues) override
    {
        offered = queues;
        return choice.empty() ? IDCANCEL : IDOK;
    }
    std::string GetSelectedPrintQueue() override { return choice; }
    std::string GetModelName() override { return model; }
    std::string GetPortName() override { return port; }

    CUpdateResultPresenter* bound = nullptr;
    std::vector<uint32_t> shown;
    std::vector<std::string> offered;
    int answer = IDYES;
    std::string choice;
    std::string model = "SC-T5100";
    std::string port;
};

class RecordingLauncher : public platform::ProcessLauncher {
public:
    Result Launch(const std::vector<std::string>& argv, bool wait) override
    {
        launched.push_back(argv);
        waited = wait;
        Result result;
        result.started = starts;
        return result;
    }
    std::vector<std::vector<std::string>> launched;
    bool starts = true;
    // Starts as true so that the later check for false proves that Launch was called without
    // waiting.
    bool waited = true;
};

TEST(UpdateResultPresenter, DriverStep)
{
    // The queue s is a near miss: its driver name contains "SC-T5100" followed by an S, and it
    // shares its address with a. The quotes and the backslash in b's name must reach the command
    // line unchanged.
    const pdiscovery::LocalQueue a{"T5100_a", "Oxlen SC-T5100 Model Driver", "ipp://10.0.0.5/ipp/print"};
    const pdiscovery::LocalQueue b{"T5100 \"b\"\\", "Oxlen SC-T5100 Model Driver", "ipp://10.0.0.6/ipp/print"};
    const pdiscovery::LocalQueue s{"T5100S", "Oxlen SC-T5100S Model Driver", "ipp://10.0.0.5/ipp/print"};
    struct Case {
        const char* what;
        std::vector<pdiscovery::LocalQueue> queues;
        std::string model;
        std::string port;
        int confirm;
        int answer;
        std::string choice;
        bool starts;
        std::vector<uint32_t> shown;
        std::string launchedQueue;  // empty: nothing launched
    };
    const std::vector<Case> cases = {
        {"no queue of the model", {s}, "SC-T5100", "", 1, IDYES, "", true, {}, ""},
        {"empty model name", {a, s}, "", "", 1, IDYES, "", true, {}, ""},
        {"one queue, yes", {a, s}, "SC-T5100", "", 1, IDYES, "", true, {1706, 1707}, "T5100_a"},
        {"one queue, no", {a}, "SC-T5100", "", 1, IDNO, "", true, {1706}, ""},
        {"two queues, one chosen", {a, b}, "SC-T5100", "", 1, IDYES, "T5100 \"b\"\\", true, {1706, 1707},
         "T5100 \"b\"\\"},
        {"two queues, choice cancelled", {a, b}, "SC-T5100", "", 1, IDYES, "", true, {1706}, ""},
        {"the printer's address picks its queue", {a, b}, "SC-T5100", "10.0.0.6", 1, IDYES, "", true,
         {1706, 1707}, "T5100 \"b\"\\"},
        {"without confirmation", {a}, "SC-T5100", "", 0, IDNO, "", true, {}, "T5100_a"},
        {"the launcher does not start", {a}, "SC-T5100", "", 1, IDYES, "", false, {1706, 1707, 1714}, "T5100_a"},
    };
    for (const Case& c : cases) {
        FakeView view;
        view.model = c.model;
        view.port = c.port;
        view.answer = c.answer;
        view.choice = c.choice;
        RecordingLauncher launcher;
        launcher.starts = c.starts;
        {
            CUpdateResultPresenter presenter(
                &view, [&] { return std::make_unique<FixedQueues>(c.queues); }, &launcher);
            EXPECT_EQ(view.bound, &presenter);
            presenter.confirm = c.confirm;
            // The expectation compares the first row's text, so rewording that row means changing
            // it here as well.
            EXPECT_EQ(presenter.HasPrintQueue(), c.what != std::string("no queue of the model") && !c.model.empty())
                << c.what;
            presenter.StartDriverUtility();
        }
        EXPECT_EQ(view.bound, nullptr);
        EXPECT_EQ(view.shown, c.shown) << c.what;
        if (c.launchedQueue.empty()) {
            EXPECT_TRUE(launcher.launched.empty()) << c.what;
        } else {
            ASSERT_EQ(launcher.launched.size(), 1u) << c.what;
            const std::vector<std::string>& argv = launcher.launched[0];
            // Stops the test before the indexing below when the command line has another length.
            ASSERT_EQ(argv.size(), 3u);
            EXPECT_TRUE(argv[0].ends_with("/qunpdrvutl")) << argv[0];
            EXPECT_EQ(argv[1], "-p");
            EXPECT_EQ(argv[2], c.launchedQueue) << c.what;
            EXPECT_FALSE(launcher.waited);
        }
    }
}

}  // namespace
