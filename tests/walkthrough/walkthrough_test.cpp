// The operator's main road through the program's real windows, offscreen and
// in one process: the first start, the printer search, the printer's media,
// a backup, the maker's package added to the printer and to a second one of
// the model, a custom media made from a base media and edited (its print
// settings, a test print, a colour-matching table from two measurements),
// exported, a media deleted, the backup restored, the program closed. It
// runs on the demo's own set-up (scripts/demo_setup.sh, as scripts/demo.sh
// opens the windows on it): the printers of the demo set and a second one of
// the package's model on loopback, found through snmpd as a real search
// finds printers, the maker's package filed in the program's store, and the
// demo's settings and folders. The program runs in the mode the build's
// companion library grants, the colour-matching edition, which has the
// wizard. After each step the test reads what the printers hold (their media
// database in the simulator's state folder) or the file the step wrote, and
// pictures the windows of the step in <build>/screens/walkthrough/NN-<step>.png.
//
// What the program asks in message boxes is answered by a recording box
// service and its file choices by a scripted file service: both are the
// program's seams for the platform's own dialogs. Everything else is the
// program's own windows as main.cpp installs them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "common/add_media/add_media_list.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/operating_mode.h"
#include "common/colourmatch/cct_wizard.h"
#include "common/custom_media_editor/test_print_dialog.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "common/mainform/media_list_model.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/printer_select/printer_select_services.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "tests/analytics/fake_sdk.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/demo_setup.h"
#include "tests/support/snmpd_agent.h"
#include "tests/support/srgb_lab.h"
#include "tests/support/test_support.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/mainform/printer_media_list_view.h"
#include "win/TVL/colourmatch/edit_custom_cct_dlg.h"
#include "win/TVL/editors/edit_custom_dlg.h"
#include "win/TVL/editors/select_base_media_dlg.h"
#include "win/TVL/medialist/add_media_dlg.h"
#include "win/TVL/printers/printer_commands.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/tvl_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qttest::Find;

namespace {

// The model of the maker's package: its first printer is the master, its
// second the further printer an add goes to as well.
constexpr const char* kModel = "WQ-4400";
constexpr const char* kMeasurementId = "G-WALKTHROUGH1";

// The media the delete step removes: one the printer held from the start,
// not calibrated, so that the restore visibly brings it back.
constexpr const char* kDeletedMedia = "custom-media-type-oxlen-00000000-0000-0000-0000-000000000191";

class ProgramEnvironment : public StartupEnvironment {
public:
    ProgramEnvironment() : StartupEnvironment(testsupport::BinaryFolder() / "texts") {}
    CTVLGaManagementLib& Analytics() override { return analytics; }
#if !TVL_COMPANION_BUILT
    // A build without the companion library: the walkthrough stands in for
    // it, as the road goes through the colour-matching wizard of mode 1.
    int ProbeOperatingMode() override { return 1; }
#endif
    analyticstest::FakeServiceManager sdk;
    // No stop condition to fetch from the maker: the consent question is the
    // program's own.
    class Analytics : public CTVLGaManagementLib {
    public:
        explicit Analytics(analyticstest::FakeServiceManager& sdk) : CTVLGaManagementLib(&sdk, "3.0.0") {}
        bool CheckStopCondition() override { return false; }
    } analytics{sdk};
};

// The program names the folders of an operation by the second it began in,
// as an operator never starts two within one second. The walkthrough keeps
// that pace: before each command and each answer it waits for the next
// second.
void NextSecond()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    std::this_thread::sleep_until(time_point_cast<seconds>(now) + seconds(1) + milliseconds(5));
}

class OperatorBoxes : public RecordingMessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override
    {
        NextSecond();
        return RecordingMessageBoxService::Show(request);
    }
};

// The operator answers the one file choice a step expects; a choice the
// program asks for besides is cancelled. A standing answer would go to any
// later choice, and a package saved there would take the place of the
// backup that the road restores at its end.
class ScriptedFileDialogs : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosen) override
    {
        requests.push_back(request);
        if (answer.empty()) return IDCANCEL;
        chosen = std::exchange(answer, {});
        return IDOK;
    }
    std::string BrowseForFolder(WindowHandle, const std::string&) override { return folder; }
    std::vector<FileDialogRequest> requests;
    std::string answer;
    std::string folder;
};

// The member of a tar archive (a media archive as the printer keeps it)
// whose name ends in `suffix`; empty when there is none.
std::string TarMember(const fs::path& archive, const std::string& suffix)
{
    const std::string bytes = testsupport::ReadFile(archive);
    for (size_t at = 0; at + 512 <= bytes.size();) {
        std::string name = bytes.substr(at, 100);
        name = name.substr(0, name.find('\0'));
        if (name.empty()) break;
        const size_t size = std::stoul(bytes.substr(at + 124, 12), nullptr, 8);
        if (name.ends_with(suffix)) return bytes.substr(at + 512, size);
        at += 512 + (size + 511) / 512 * 512;
    }
    return {};
}

void ReplaceInFile(const fs::path& path, const std::string& from, const std::string& to)
{
    std::string content = testsupport::ReadFile(path);
    const size_t at = content.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    content.replace(at, from.size(), to);
    testsupport::WriteFile(path, content);
}

void Type(QLineEdit* edit, const char* text)
{
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void Click(QWidget* window, const char* name)
{
    auto* button = Find<QAbstractButton>(window, name);
    ASSERT_NE(button, nullptr) << name << " in " << window->objectName().toStdString();
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name << " in " << window->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

class Walkthrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::SnmpdAgent::Program()) GTEST_SKIP() << "snmpd is not installed";
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        pictures_ = fs::path(TVL_BINARY_DIR) / "screens" / "walkthrough";
        fs::create_directories(pictures_);
        for (const auto& old : fs::directory_iterator(pictures_))
            if (old.path().extension() == ".png") fs::remove(old.path());

        setup_ = std::make_unique<testsupport::DemoSetup>(dir_ / "demo");
        ASSERT_TRUE(setup_->Started()) << setup_->StartError();
        printers_ = setup_->PrintersOf(kModel);
        ASSERT_EQ(printers_.size(), 2u) << "the demo's set-up has two printers of " << kModel;
        // Beyond the demo: the usage statistics are set up, so the first
        // start asks for the operator's consent; the maker's server stays out
        // of reach.
        const platform::SettingsStore store = platform::SettingsStore::Default();
        store.WriteString(platform::Hive::LocalMachine, kProductMachineKey, "AnalyticsMeasurementId", kMeasurementId);
        store.WriteString(platform::Hive::LocalMachine, kProductMachineKey, "AnalyticsApiSecret", "secret_0123456789");
        store.WriteDword(platform::Hive::CurrentUser, kProductUserKey, kRegInternetAccessPermission, 1);
        DefaultPrinterSelectServices().searchTimeout = 3000ms;

        InstallPrinterWindows();
        // What stopped a step is in the program's log.
        SetAppLogObserverForTesting([](int level, const char* file, unsigned, const char*, const char*,
                                       const std::string& message) {
            if (level == APP_LOG_ERROR) std::cerr << "log: " << (file != nullptr ? file : "") << ": " << message << "\n";
        });
    }
    void TearDown() override
    {
        SetAppLogObserverForTesting(nullptr);
        CMainFormView::Windows() = {};
        SetMessageBoxService(nullptr);
        SetFileDialogService(nullptr);
        SetUiTexts(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
        OperatingMode::SetMode(0);
    }

    fs::path State(size_t printer) const { return printers_.at(printer)->state; }

    // The printer's media database as it stands in its state folder.
    std::vector<std::string> Order(size_t printer) const
    {
        CPopHeader header;
        EXPECT_EQ(LoadPopHeaderFile((State(printer) / "media" / "pop_header.xml").string(), header), 0);
        return header.GetMediaOrder();
    }
    static bool Holds(const std::vector<std::string>& order, const std::string& id)
    {
        return std::find(order.begin(), order.end(), id) != order.end();
    }
    // The printer's media as a fresh read of the printer gives them.
    std::unique_ptr<CPrinterMediaPresenter> Reread(size_t printer)
    {
        const fs::path folder = dir_ / "reread";
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto presenter = std::make_unique<CPrinterMediaPresenter>(Record(printer), folder.string(),
                                                                  (folder / "media").string(), true, false);
        const int32_t language = 1;
        EXPECT_EQ(presenter->ReceiveLatestMediaData(&language, true), 0);
        return presenter;
    }
    // The media's panel names, as a fresh read of the printer gives them.
    std::map<std::string, std::string> Names(size_t printer)
    {
        const std::unique_ptr<CPrinterMediaPresenter> presenter = Reread(printer);
        std::map<std::string, std::string> names;
        const std::vector<std::string> order = presenter->GetMediaDataStore().GetPopHeader().GetMediaOrder();
        for (const std::string& key : order) {
            std::string panel, driver;
            presenter->GetMediaNamebyMediaID(key, panel, driver, 1);
            names[key] = panel;
        }
        return names;
    }
    CPrinterDiscoverData Record(size_t printer) const
    {
        CPrinterDiscoverData data;
        data.SetItem(kDiscoverItemDeviceName, kModel);
        data.SetItem(kDiscoverItemSerialNumber, printers_.at(printer)->serial);
        data.SetItem(kDiscoverItemPort, printers_.at(printer)->address);
        data.SetItem(kDiscoverItemPortType, "1");
        return data;
    }

    // The window as the operator sees it now, as NN-<step>.png.
    void Picture(QWidget* window, const std::string& step)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%02d-", ++pictureCount_);
        QApplication::processEvents();
        const fs::path file = pictures_ / (number + step + ".png");
        EXPECT_TRUE(window->grab().save(QString::fromStdString(file.string()))) << file;
        const std::vector<std::string> problems = qttest::VisibleTextProblems(window);
        EXPECT_TRUE(problems.empty()) << step << ": " << problems.front();
    }

    std::string Boxes() const
    {
        std::string texts;
        for (const MessageBoxRequest& box : boxes_.shown) texts += "[" + box.text + "] ";
        return texts;
    }

    // Runs `step` with the modal window of that name once it is up, passing
    // over the progress dialogs and boxes before it.
    void WhenModal(const QString& name, std::function<void(QWidget*)> step, int tries = 2000)
    {
        qttest::WhenModal(
            [this, name, step = std::move(step), tries](QWidget* modal) mutable {
                if (modal->objectName() != name && tries > 0) {
                    WhenModal(name, std::move(step), tries - 1);
                    return;
                }
                ASSERT_EQ(modal->objectName().toStdString(), name.toStdString()) << Boxes();
                step(modal);
                // A step that failed leaves the road: every window it left
                // open is closed, so the test ends instead of waiting.
                if (::testing::Test::HasFatalFailure()) RejectModals();
            },
            60s);
    }

    static void RejectModals()
    {
        for (int i = 0; i < 20; ++i) {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (modal == nullptr) return;
            modal->reject();
            QApplication::processEvents();
        }
    }

    testsupport::TempDir dir_;
    // No USB printer besides the demo's.
    testsupport::ScopedEnv sysfs_{"TVL_SYSFS_ROOT", (dir_ / "sys").string()};
    std::unique_ptr<testsupport::DemoSetup> setup_;
    std::vector<const testsupport::DemoSetupPrinter*> printers_;
    OperatorBoxes boxes_;
    ScriptedFileDialogs files_;
    fs::path pictures_;
    int pictureCount_ = 0;
};

TEST_F(Walkthrough, TheOperatorsMainRoad)
{
    int argc = 1;
    char name[] = "qunptvl";
    char* argv[] = {name, nullptr};
    QtShellWindows windows(argc, argv);
    ProgramEnvironment environment;
    CTVLApp app(environment, &windows);

    // ---- the first start: the operator agrees to the licence ----
    bool agreed = false;
    qttest::WhenModal([&](QWidget* modal) {
        ASSERT_EQ(modal->objectName(), "CLicenceAgreementDlg");
        Picture(modal, "licence");
        Click(modal, "button1874");
        agreed = true;
    });
    ASSERT_TRUE(app.InitInstance({"qunptvl"}));
    ASSERT_TRUE(agreed);
    EXPECT_EQ(platform::profile::Read(platform::UserDataFolder() / "Metrova4" / "Metrova.ini", kMeasurementId,
                                      "LicenseAgreement"),
              "1");
    EXPECT_EQ(app.GetOperatingMode(), 1) << "the companion library beside the program grants mode 1";
    SetMessageBoxService(&boxes_);
    SetFileDialogService(&files_);
    CMainFrame* frame = windows.MainFrame();
    ASSERT_NE(frame, nullptr);
    CTVLDoc& document = *app.GetDocument();
    auto* form = Find<CMainFormView>(frame, "CMainFormView");
    auto* list = Find<CPrinterMediaListView>(frame, "CPrinterMediaListView");
    ASSERT_TRUE(form != nullptr && list != nullptr);

    // ---- no printer yet: the search finds the demo's printers, the operator picks the master ----
    bool picked = false;
    WhenModal("CDiscoverMasterPrinterDlg", [&](QWidget* modal) {
        auto* found = Find<QTreeWidget>(modal, "list1147");
        auto* ok = Find<QPushButton>(modal, "button1");
        const int printers = static_cast<int>(setup_->Printers().size());
        ASSERT_TRUE(qttest::WaitFor([&] { return found->topLevelItemCount() == printers && ok->isEnabled(); }, 30s))
            << found->topLevelItemCount() << " printers found; " << Boxes();
        Picture(modal, "search");
        for (int row = 0; row < found->topLevelItemCount(); ++row)
            if (found->topLevelItem(row)->text(1).toStdString() == printers_[0]->address)
                found->setCurrentItem(found->topLevelItem(row));
        Click(modal, "button1");
        picked = true;
    });
    const std::vector<std::string> original = Order(0);
    ASSERT_TRUE(qttest::WaitFor([&] { return picked && list->topLevelItemCount() > 0; }, 60s)) << Boxes();
    ASSERT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(document.GetMasterPresenterKey().rfind(std::string("Oxlen ") + kModel, 0), 0u)
        << document.GetMasterPresenterKey();
    EXPECT_EQ(static_cast<size_t>(list->topLevelItemCount()), original.size());
    EXPECT_TRUE(boxes_.shown.empty()) << Boxes();
    Picture(frame, "media");

    // ---- a backup into a file of the operator's choice ----
    const fs::path backup = dir_ / "saved" / "WQ-4400_backup.amb";
    fs::create_directories(backup.parent_path());
    files_.answer = backup.string();
    boxes_.shown.clear();
    boxes_.answers = {IDYES, IDOK};
    NextSecond();
    form->RunCommand(kCmdBackupMedia);
    EXPECT_EQ(boxes_.shown.size(), 2u) << Boxes();
    EXPECT_TRUE(files_.answer.empty()) << "the backup asks where to save";
    ASSERT_TRUE(fs::exists(backup)) << Boxes();
    EXPECT_GT(fs::file_size(backup), 0u);
    EXPECT_EQ(Order(0), original) << "a backup leaves the printer as it was";


    // ---- the maker's package from the store, added to both printers ----
    std::vector<std::string> newMedia, updatedMedia;
    bool sent = false;
    WhenModal("CAddMediaDlg", [&](QWidget* modal) {
        auto* dialog = static_cast<CAddMediaDlg*>(modal);
        auto* rows = Find<QTreeWidget>(modal, "list1077");
        ASSERT_NE(rows, nullptr);
        for (size_t row = 0; row < dialog->Presenter().Rows().size(); ++row) {
            const AddMediaRow& entry = dialog->Presenter().Rows()[row];
            // The printer's panel shows 20 characters of a name: a longer
            // one the add refuses, and the operator leaves it out.
            const bool wanted = entry.status != AddMediaStatus::kAdded && entry.panelName.size() <= 20;
            if (wanted && entry.status == AddMediaStatus::kAdd) newMedia.push_back(entry.mediaId);
            if (wanted && entry.status == AddMediaStatus::kUpdate) updatedMedia.push_back(entry.mediaId);
            rows->topLevelItem(static_cast<int>(row))->setCheckState(0, wanted ? Qt::Checked : Qt::Unchecked);
        }
        EXPECT_FALSE(newMedia.empty() || updatedMedia.empty()) << "the package brings new and newer media";
        Picture(modal, "add-media");
        WhenModal("CUpdateMediaDlg", [&](QWidget* update) {
            auto* printers = Find<QTreeWidget>(update, "list1168");
            ASSERT_TRUE(printers->isVisible()) << "a printer chosen from a search may have further printers";
            Click(update, "button1167");
            ASSERT_TRUE(qttest::WaitFor([&] { return printers->topLevelItemCount() == 2; }, 30s))
                << printers->topLevelItemCount() << " printers listed";
            printers->topLevelItem(1)->setCheckState(0, Qt::Checked);
            Picture(update, "add-to-printers");
            WhenModal("CUpdateResultDlg", [&](QWidget* result) {
                auto* ok = Find<QPushButton>(result, "button1");
                ASSERT_TRUE(qttest::WaitFor([&] { return ok->isEnabled(); }, 60s));
                Picture(result, "add-result");
                sent = true;
                Click(result, "button1");
            });
            boxes_.answers = {IDYES};
            Click(update, "button1169");
        });
        Click(modal, "button1068");
    });
    boxes_.shown.clear();
    NextSecond();
    form->RunCommand(kCmdAddMedia);
    ASSERT_TRUE(sent) << Boxes();
    for (size_t printer = 0; printer < 2; ++printer) {
        const std::vector<std::string> order = Order(printer);
        for (const std::string& id : newMedia) EXPECT_TRUE(Holds(order, id)) << id << " on printer " << printer;
        EXPECT_EQ(order.size(), original.size() + newMedia.size()) << "printer " << printer;
    }
    ASSERT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(static_cast<size_t>(list->topLevelItemCount()), original.size() + newMedia.size());
    Picture(frame, "media-added");

    // ---- a custom media made from a base media, named, then edited ----
    constexpr const char* kBase = "custom-media-type-oxlen-00000000-0000-0000-0000-000000000122";
    const std::vector<std::string> beforeCustom = Order(0);
    bool edited = false;
    std::string headHeight;  // what the editor wrote
    bool testPrinted = false;
    bool matched = false;
    // The edited media goes, with the record of its colour matching, into
    // a folder of the operator's choice.
    const fs::path kept = dir_ / "saved" / "colour-matched";
    fs::create_directories(kept);
    files_.folder = kept.string();
    CMitData::MitParamId headParameter{};
    // Once sent, the program offers to edit the new media at once.
    const auto editNow = [&] {
        WhenModal("CEditCustomDlg", [&](QWidget* modal) {
            auto* editor = static_cast<CEditCustomDlg*>(modal);
            editor->SelectTab(2);
            auto* head = Find<QComboBox>(modal, "list1193");
            ASSERT_NE(head, nullptr);
            ASSERT_GT(head->count(), 2);
            CPrinterMediaPresenter* working = editor->Presenter().WorkingPresenter();
            ASSERT_NE(working, nullptr);
            ASSERT_FALSE(working->GetConvertedMediaIdList().empty());
            const std::string id = working->GetConvertedMediaIdList().front();
            ASSERT_NE(editor->RollPage(), nullptr);
            headParameter = CMitData::MitParamId(editor->RollPage()->Presenter().HeadHeightMitParameter());
            std::string before;
            ASSERT_EQ(working->PullMitParam(id, headParameter, before), 0u);
            head->setCurrentIndex(head->currentIndex() == 1 ? 2 : 1);
            ASSERT_EQ(working->PullMitParam(id, headParameter, headHeight), 0u);
            EXPECT_NE(headHeight, before) << "the editor writes the choice through";
            Picture(modal, "print-settings");

            // A test print of the media with these settings: the operator
            // loads the paper on the roll and chooses the new media on the
            // printer's panel, then prints on the paper the printer offers
            // first.
            ReplaceInFile(State(0) / "status.xml", "physicalinputbin=\"roll1\">photo_glossy<",
                          "physicalinputbin=\"roll1\"><");
            ReplaceInFile(State(0) / "status.xml", "custom-media-type-oxlen-00001234", id);
            WhenModal("CSelectInputbinDlg", [&](QWidget* paper) {
                Picture(paper, "test-print-paper");
                WhenModal("CTestPrintDlg", [&](QWidget* print) {
                    Picture(print, "test-print");
                    boxes_.shown.clear();
                    boxes_.answers = {IDYES, IDOK};
                    Click(print, "button1215");
                    testPrinted = !boxes_.shown.empty() && boxes_.shown.back().text == LoadUiString(kTpMsgSent);
                    Click(print, "button2");
                });
                Click(paper, "button1");
            });
            Click(modal, "button1520");
            ASSERT_TRUE(testPrinted) << Boxes();

            // The colour-matching wizard with the chart's two measurements.
            auto* cct = editor->ColourMatchingPage();
            ASSERT_NE(cct, nullptr);
            editor->SelectTab(Find<QTabWidget>(modal, "tab1066")->indexOf(cct));
            Picture(modal, "colour-matching");
            const fs::path measured = dir_ / "measurements";
            fs::create_directories(measured);
            // A 729-patch chart as an instrument measures it: the target's
            // gamut and the printer's own, narrower one.
            EXPECT_TRUE(testsupport::WriteSrgbGridMeasurement(measured / "target.txt", 9, 1.0f));
            EXPECT_TRUE(testsupport::WriteSrgbGridMeasurement(measured / "printer.txt", 9, 0.6f));
            WhenModal("CEditCustomCctStep1Dlg", [&](QWidget* step1) {
                Picture(step1, "colour-matching-quality");
                WhenModal("CEditCustomCctStep2Dlg", [&](QWidget* step2) {
                    Picture(step2, "colour-matching-chart");
                    WhenModal("CEditCustomCctStep3Dlg", [&](QWidget* step3) {
                        Find<QLineEdit>(step3, "edit5140")->setText(QString::fromStdString((measured / "target.txt").string()));
                        Find<QLineEdit>(step3, "edit5144")->setText(QString::fromStdString((measured / "printer.txt").string()));
                        Picture(step3, "colour-matching-measurements");
                        WhenModal("CEditCustomCctStep4Dlg", [&](QWidget* step4) {
                            Picture(step4, "colour-matching-table");
                            boxes_.shown.clear();
                            boxes_.answers = {IDOK};
                            Click(step4, "button5160");
                        });
                        Click(step3, "button5136");
                    });
                    Click(step2, "button5131");
                });
                Click(step1, "button5023");
            });
            Click(modal, "button5003");
            matched = !boxes_.shown.empty() && boxes_.shown.back().text == LoadUiString(IDS_ECC_CCT_MSG_FINISHED);
            ASSERT_TRUE(matched) << Boxes();
            ASSERT_TRUE(editor->HasSettingLog());
            WhenModal("CUpdateMediaDlg", [&](QWidget* update) {
                WhenModal("CUpdateResultDlg", [&](QWidget* result) {
                    auto* ok = Find<QPushButton>(result, "button1");
                    ASSERT_TRUE(qttest::WaitFor([&] { return ok->isEnabled(); }, 60s));
                    edited = true;
                    Click(result, "button1");
                });
                boxes_.answers = {IDYES};
                Click(update, "button1169");
            });
            boxes_.answers = {IDYES};
            Click(modal, "button1097");
        });
    };
    bool named = false;
    WhenModal("CSelectBaseMediaDlg", [&](QWidget* modal) {
        auto* dialog = static_cast<CSelectBaseMediaDlg*>(modal);
        const std::vector<std::string>& ids = dialog->Presenter().RowMediaIds();
        const auto at = std::find(ids.begin(), ids.end(), kBase);
        ASSERT_NE(at, ids.end()) << "the base media is offered";
        auto* media = Find<QTreeWidget>(modal, "list1159");
        media->setCurrentItem(media->topLevelItem(static_cast<int>(at - ids.begin())));
        Picture(modal, "base-media");
        WhenModal("CDecideMediaNameDlg", [&](QWidget* naming) {
            Type(Find<QLineEdit>(naming, "edit1063"), "Studio Proof");
            Type(Find<QLineEdit>(naming, "edit1065"), "Studio Proof");
            Picture(naming, "media-name");
            WhenModal("CUpdateMediaDlg", [&](QWidget* update) {
                WhenModal("CUpdateResultDlg", [&](QWidget* result) {
                    auto* ok = Find<QPushButton>(result, "button1");
                    ASSERT_TRUE(qttest::WaitFor([&] { return ok->isEnabled(); }, 60s));
                    named = true;
                    editNow();
                    Click(result, "button1");
                });
                boxes_.answers = {IDYES};
                Click(update, "button1169");
            });
            Click(naming, "button1083");
        });
        Click(modal, "button1163");
    });
    boxes_.shown.clear();
    boxes_.answers = {};
    NextSecond();
    form->RunCommand(kCmdCreateCustomMedia);
    ASSERT_TRUE(named) << Boxes();
    ASSERT_TRUE(edited) << Boxes();
    const std::map<std::string, std::string> names = Names(0);
    std::string created;
    for (const auto& [key, panel] : names)
        if (panel == "Studio Proof") created = key;
    ASSERT_FALSE(created.empty()) << "the printer holds the new media";
    EXPECT_EQ(Order(0).size(), beforeCustom.size() + 1);
    {
        std::string held;
        EXPECT_EQ(Reread(0)->PullMitParam(created, headParameter, held), 0u);
        EXPECT_EQ(held, headHeight) << "the printer holds the head height the editor set";
    }
    {
        // The test print reached the printer as a job of the new media.
        std::string jobs;
        std::error_code none;
        for (const auto& job : fs::directory_iterator(State(0) / "raw", none))
            jobs += testsupport::ReadFile(job.path());
        EXPECT_NE(jobs.find(created), std::string::npos) << "a print job of " << created;
        // The printer's media carries the colour-matching table where the
        // base media has the table that changes nothing.
        const fs::path archives = State(0) / "media" / "minipop";
        const std::string unchanged = TarMember(archives / (std::string(kBase) + ".tar"), "/photo.lut");
        const std::string table = TarMember(archives / (created + ".tar"), "/photo.lut");
        ASSERT_FALSE(unchanged.empty());
        EXPECT_EQ(table.size(), unchanged.size());
        EXPECT_NE(table, unchanged) << "the colour-matching table is on the printer";
        // The operator's folder holds the media file and the record of the run.
        int mediaFiles = 0, records = 0;
        for (const auto& file : fs::recursive_directory_iterator(kept)) {
            const std::string name = file.path().filename().string();
            mediaFiles += file.path().extension() == ".am1x";
            records += name.starts_with("CC_LOG_");
        }
        EXPECT_EQ(mediaFiles, 1) << Boxes();
        EXPECT_EQ(records, 1);
    }
    Picture(frame, "custom-media");

    // ---- the custom media exported to a file ----
    const fs::path exported = dir_ / "saved" / "studio-proof.am1x";
    files_.answer = exported.string();
    boxes_.shown.clear();
    bool ticked = false;
    WhenModal("CExportMediaDlg", [&](QWidget* modal) {
        auto* rows = Find<QTreeWidget>(modal, "list1104");
        for (int row = 0; row < rows->topLevelItemCount(); ++row) {
            if (!rows->topLevelItem(row)->text(1).contains("Studio Proof") &&
                !rows->topLevelItem(row)->text(0).contains("Studio Proof"))
                continue;
            rows->topLevelItem(row)->setCheckState(0, Qt::Checked);
            rows->scrollToItem(rows->topLevelItem(row));
            ticked = true;
        }
        Picture(modal, "export");
        Click(modal, "button1");
    });
    NextSecond();
    form->RunCommand(kCmdExportMedia);
    ASSERT_TRUE(ticked) << "the export lists the new media";
    ASSERT_TRUE(fs::exists(exported)) << Boxes();
    {
        const fs::path folder = dir_ / "readback";
        fs::create_directories(folder);
        CServerMediaPresenter file(Record(0), folder.string(), folder.string(), true, false);
        ASSERT_EQ(file.ImportMediaFile(exported.string(), kMediaSetExportedPackage, 1, "", "", ""), 0);
        EXPECT_EQ(file.GetMediaDataStore().GetPopHeader().GetMediaOrder(), std::vector<std::string>{created});
    }

    // ---- a media deleted from the list, the printer updated ----
    {
        document.SetSelectionIndex(kAllMediaCategory);
        document.UpdateAllViews(nullptr, kHintCategorySelection);
        const std::vector<std::string> order = Order(0);
        const auto at = std::find(order.begin(), order.end(), kDeletedMedia);
        ASSERT_NE(at, order.end());
        QTreeWidgetItem* row = list->topLevelItem(static_cast<int>(at - order.begin()));
        ASSERT_NE(row, nullptr);
        list->scrollToItem(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
        ASSERT_EQ(document.GetIdList(), std::vector<int>{static_cast<int>(at - order.begin())});
        boxes_.shown.clear();
        boxes_.answers = {};
        NextSecond();
    form->RunCommand(kCmdDeleteMedia);
        Picture(frame, "deleted");
        boxes_.answers = {IDYES, IDOK};
        NextSecond();
    form->RunCommand(kCmdUpdatePrinter);
        EXPECT_FALSE(Holds(Order(0), kDeletedMedia)) << Boxes();
        EXPECT_EQ(Order(0).size(), order.size() - 1);
    }

    // ---- the backup restored through its dialog ----
    {
        files_.answer = backup.string();
        boxes_.shown.clear();
        boxes_.answers = {};
        bool prepared = false;
        bool restored = false;
        WhenModal("CRestoreMediaDlg", [&](QWidget* modal) {
            auto* ok = Find<QPushButton>(modal, "button1");
            Click(modal, "button1105");
            prepared = ok->isEnabled();
            ASSERT_TRUE(prepared) << Boxes();
            Picture(modal, "restore");
            WhenModal("CUpdateMediaDlg", [&](QWidget* update) {
                Picture(update, "restore-to-printer");
                WhenModal("CUpdateResultDlg", [&](QWidget* result) {
                    auto* done = Find<QPushButton>(result, "button1");
                    ASSERT_TRUE(qttest::WaitFor([&] { return done->isEnabled(); }, 60s));
                    Picture(result, "restore-result");
                    restored = true;
                    Click(result, "button1");
                });
                boxes_.answers = {IDYES};
                Click(update, "button1169");
            });
            Click(modal, "button1");
        });
        NextSecond();
        form->RunCommand(kCmdRestoreMedia);
        ASSERT_TRUE(prepared) << Boxes();
        ASSERT_TRUE(restored) << Boxes();
        EXPECT_TRUE(files_.requests.back().open);
        EXPECT_EQ(Order(0), original) << "the printer holds the backup's media in its order; " << Boxes();
        ASSERT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_EQ(static_cast<size_t>(list->topLevelItemCount()), original.size());
        Picture(frame, "restored");
    }

    // ---- closed ----
    boxes_.shown.clear();
    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace
