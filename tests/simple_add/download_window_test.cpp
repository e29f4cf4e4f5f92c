// The download window offscreen: a package fetched from a local HTTPS server
// with a test certificate through tinyproxy, which wants Basic
// authentication; the test answers the credential question. Also Cancel
// during a transfer and a download of the wrong length.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <memory>

#include "common/foundation/program_libraries.h"
#include "common/foundation/ui_texts.h"
#include "platform/settings.h"
#include "tests/download/downloader_fixture.h"
#include "tests/support/qt_test_support.h"
#include "win/TVL/simpleadd/download_dlg.h"

namespace fs = std::filesystem;

namespace {

using downloadtest::FixtureServer;
using downloadtest::TinyProxy;

// TinyProxy is started with this pair, and the first test's refused answer differs from it in the
// password alone.
constexpr const char* kUser = "alice";
constexpr const char* kPassword = "s3cret";

// Lookup finds nothing, so a saved pair cannot answer for the user and the prompt has to open.
// Store only counts and reports success; the values are dropped.
class KeptCredentials : public ISavedCredentials {
public:
    int stores = 0;
    bool Lookup(const std::string&, CredentialAnswer*) override { return false; }
    bool Store(const std::string&, const std::string&, const std::string&) override
    {
        ++stores;
        return true;
    }
};

// Answers every credential question with the next pair, while the test runs.
class CredentialAnswerer {
public:
    // Polling starts here, so the object must exist before exec() blocks the test. The nested
    // event loop of the dialog then delivers the timer ticks. The lambda holds this, which is fine
    // because timer_ is a member and its connection ends with it.
    explicit CredentialAnswerer(std::deque<std::pair<std::string, std::string>> answers)
        : answers_(std::move(answers))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    int Asked() const { return asked_; }
    // Per question: whether it said that the answer before was refused.
    const std::vector<bool>& ToldRefused() const { return toldRefused_; }

private:
    void Poll()
    {
        // While no question is open, the active modal widget can be the download window itself,
        // hence the check of the object name below.
        QWidget* modal = QApplication::activeModalWidget();
        // Each question is a new window, perhaps at the address of the last.
        if (modal == nullptr || modal->objectName() != "CCredentialPromptDlg" || modal->property("answered").toBool())
            return;
        // The mark sits on the window, not on its address, and is set before anything else. A
        // later tick that still finds this window active would otherwise use up a second pair for
        // the same question.
        modal->setProperty("answered", true);
        ++asked_;
        EXPECT_TRUE(qttest::VisibleTextProblems(modal).empty());
        // A missing label counts as not refused. isVisibleTo(modal) asks whether the label itself
        // is hidden, whatever the state of the window around it.
        auto* refused = modal->findChild<QLabel*>("static_refused");
        toldRefused_.push_back(refused != nullptr && refused->isVisibleTo(modal));
        // With no pairs left, the question is dismissed through button2. An answerer made with an
        // empty queue therefore plays a user who declines at once.
        if (answers_.empty()) {
            qttest::Find<QPushButton>(modal, "button2")->click();
            return;
        }
        qttest::Find<QLineEdit>(modal, "edit_user")->setText(QString::fromStdString(answers_.front().first));
        qttest::Find<QLineEdit>(modal, "edit_password")->setText(QString::fromStdString(answers_.front().second));
        // Ticked for the wrong pair as well, so a store count of 1 after two answers shows that
        // the refused pair was not stored.
        qttest::Find<QCheckBox>(modal, "check_save")->setChecked(true);
        answers_.pop_front();
        qttest::Find<QPushButton>(modal, "button1")->click();
    }

    std::deque<std::pair<std::string, std::string>> answers_;
    QTimer timer_;
    int asked_ = 0;
    std::vector<bool> toldRefused_;
};

// Each test starts and ends with the process-wide state reset: library folder, texts and the proxy
// credentials in c_proxy.
class DownloadWindowTest : public downloadtest::DownloaderTest {
protected:
    DownloadWindowTest()
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        // The texts must be in place before the LoadUiString calls below. If the file cannot be
        // loaded, SetUiTexts is left out and the constructor carries on.
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        // The holder keeps the texts of its first use in the process.
        c_proxy::GetInstance(LoadUiString(1174), LoadUiString(1369)).ResetForTesting();
    }
    ~DownloadWindowTest() override
    {
        // Credentials one test got accepted would otherwise answer the proxy in the next one, and
        // its question would not appear.
        c_proxy::GetInstance("", "").ResetForTesting();
        SetUiTexts(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    // Runs the window to its end: its exec() result.
    int RunWindow(CDownloadDialog& dialog, uint64_t size)
    {
        dialog.SetTitle(LoadUiString(1174));
        dialog.SetMessageText(LoadUiString(1338));
        dialog.SetProgressMode(1);
        // The total is 32 bits wide and the expected length 64; the sizes used here, at most
        // 400000, fit both.
        dialog.SetTotalSize(static_cast<uint32_t>(size));
        dialog.SetExpectedSize(size);
        // The dialog gets a pointer to kept, which belongs to the fixture and so outlives the
        // dialogs the tests create locally.
        dialog.SetCredentialServices({nullptr, &kept, nullptr, {}});
        return dialog.exec();
    }

    KeptCredentials kept;
    // dir comes from the base fixture, so it is already built when this initializer runs.
    fs::path destination = dir.Path() / "WQ-4400_model.am1x";
};

TEST_F(DownloadWindowTest, APackageThroughAnAuthenticatingProxyAsksUntilTheAnswerIsRight)
{
    if (!TinyProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    TinyProxy proxy{kUser, kPassword};
    // Written before the dialog is made. This is an ASSERT because the counts below mean nothing
    // unless the transfer goes through the proxy.
    ASSERT_TRUE(platform::SettingsStore::Default().WriteString(platform::Hive::CurrentUser, "Software\\Oxlen\\Tavolin",
                                                               "ProxyServer", proxy.Address()));
    FixtureServer secure{FixtureServer::Options{true, "any", {}}};

    // Question 1 gets the wrong password and question 2 the right one, so Asked() is 2 and only
    // the second question shows the refusal: {false, true}.
    CredentialAnswerer answerer({{kUser, "wrong"}, {kUser, kPassword}});
    CDownloadDialog dialog(secure.Url("/bytes/300000", "localhost"), destination.string());
    EXPECT_EQ(RunWindow(dialog, 300000), QDialog::Accepted);
    EXPECT_EQ(dialog.GetResult(), CQunhdlLib::kOk);
    EXPECT_FALSE(dialog.IsCancelled());
    EXPECT_EQ(answerer.Asked(), 2);
    EXPECT_EQ(answerer.ToldRefused(), (std::vector<bool>{false, true}));
    // ASSERT, because fs::file_size throws when the file is missing.
    ASSERT_TRUE(fs::exists(destination));
    EXPECT_EQ(fs::file_size(destination), 300000u);
    EXPECT_EQ(kept.stores, 1);

    // The next download of the run goes with the credentials that worked.
    fs::remove(destination);
    // The answerer is still polling but its queue is empty. A third question would be counted and
    // cancelled, so Accepted with Asked() still at 2 shows that none came.
    CDownloadDialog again(secure.Url("/bytes/1000", "localhost"), destination.string());
    EXPECT_EQ(RunWindow(again, 1000), QDialog::Accepted);
    EXPECT_EQ(again.GetResult(), CQunhdlLib::kOk);
    EXPECT_EQ(answerer.Asked(), 2);
}

TEST_F(DownloadWindowTest, ClosingTheQuestionCancelsAndKeepsNothing)
{
    if (!TinyProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    TinyProxy proxy{kUser, kPassword};
    ASSERT_TRUE(platform::SettingsStore::Default().WriteString(platform::Hive::CurrentUser, "Software\\Oxlen\\Tavolin",
                                                               "ProxyServer", proxy.Address()));
    FixtureServer secure{FixtureServer::Options{true, "any", {}}};
    CredentialAnswerer answerer({});
    CDownloadDialog dialog(secure.Url("/bytes/3000", "localhost"), destination.string());
    EXPECT_EQ(RunWindow(dialog, 3000), QDialog::Rejected);
    EXPECT_TRUE(dialog.IsCancelled());
    EXPECT_EQ(dialog.GetResult(), CQunhdlLib::kCancelled);
    EXPECT_EQ(answerer.Asked(), 1);
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_EQ(kept.stores, 0);
    // The arguments do not matter here, since the holder was created in the fixture's constructor.
    // Its password must still be empty after a declined question.
    EXPECT_TRUE(c_proxy::GetInstance("", "").password.empty());
}

TEST_F(DownloadWindowTest, CancelStopsTheTransferAndLeavesNoFile)
{
    FixtureServer secure{FixtureServer::Options{true, "any", {}}};
    CDownloadDialog dialog(secure.Url("/stall-body/400000", "localhost"), destination.string());
    // Fires inside exec(), and counts on the body still being unfinished after 300 ms. With the
    // dialog as context object, the callback is dropped if the dialog is destroyed first.
    QTimer::singleShot(300, &dialog, [&dialog] {
        QPushButton* cancel = qttest::Find<QPushButton>(&dialog, "button2");
        cancel->click();
        // Cancel only asks the downloader to stop. The button is disabled at once, while the
        // window stays open until the transfer has ended.
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_TRUE(dialog.isVisible());  // until the downloader has stopped
    });
    EXPECT_EQ(RunWindow(dialog, 400000), QDialog::Rejected);
    EXPECT_TRUE(dialog.IsCancelled());
    EXPECT_EQ(dialog.GetResult(), CQunhdlLib::kCancelled);
    EXPECT_FALSE(fs::exists(destination));
    // The partial data must be gone too, not just the file under its final name.
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

TEST_F(DownloadWindowTest, ATamperedDownloadIsRefusedAndLeavesNoFile)
{
    FixtureServer secure{FixtureServer::Options{true, "any", {}}};
    struct Case {
        const char* name;
        std::string url;
        uint64_t size;
    };
    const Case cases[] = {
        {"another length than the list says", secure.Url("/bytes/300000", "localhost"), 299000},
        // The test certificate names localhost only.
        {"a certificate of another host", secure.Url("/bytes/3000", "127.0.0.1"), 3000},
        {"a plain redirect away from HTTPS",
         secure.Url("/redirect?to=http://127.0.0.1:1/WQ-4400_model.am1x", "localhost"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDownloadDialog dialog(c.url, destination.string());
        // A failed download still ends with Accepted; the failure shows in GetResult(). In these
        // tests Rejected goes with cancelling.
        EXPECT_EQ(RunWindow(dialog, c.size), QDialog::Accepted);
        EXPECT_EQ(dialog.GetResult(), CQunhdlLib::kFailed);
        // The cases share one destination, so a file left by one would also spoil the check of the
        // next.
        EXPECT_FALSE(fs::exists(destination));
    }
}

}  // namespace
