/*
 * Checks the file and folder pickers without showing a window. A recording service takes the place
 * of the real dialogs: it keeps each request and gives the answer the test has set. The tests then
 * compare the filter, flags, names and start folder in the request, and what the answer did to the
 * caller's path and control. The fixture installs the texts and the service before each test and
 * takes both away after it, while environment variables point the folder lookup into a temporary
 * directory.
 */
#include "common/foundation/file_pickers.h"

#include <gtest/gtest.h>

#include "common/foundation/ui_texts.h"
#include "tests/support/test_support.h"

namespace {

// Requests are recorded whatever the answer is, so a test can cancel a dialog and still look at
// how it was opened. `answer` and `path` stay set until the test changes them.
class RecordingFileDialogs : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosenPath) override
    {
        requests.push_back(request);
        if (answer == IDOK) chosenPath = path;
        return answer;
    }
    std::string BrowseForFolder(WindowHandle, const std::string& initialFolder) override
    {
        browsedFrom.push_back(initialFolder);
        // The folder browser has no result code of its own; an empty string stands for cancel.
        return answer == IDOK ? path : std::string();
    }

    std::vector<FileDialogRequest> requests;
    std::vector<std::string> browsedFrom;
    int answer = IDOK;
    std::string path = "/home/op/media.am1x";
};

class FilePickersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each line is an id and its text. The filters end in one bar, two bars, or nothing at
        // all, and 61443 is the name a save dialog falls back on.
        auto table = UiTextTable::Parse("100=Packages (*.am1x)|*.am1x\n101=All|*.*||\n102=\n103=A|*.a|B|*.b|\n"
                                        "200=initial.am1x\n61443=Untitled\n");
        ASSERT_TRUE(table);
        SetUiTexts(std::make_shared<const UiTexts>(UiTextTable{}, *table));
        // Only a pointer to the member is handed over, so TearDown must take it back before the
        // fixture is destroyed.
        SetFileDialogService(&dialogs);
    }
    void TearDown() override
    {
        SetFileDialogService(nullptr);
        SetUiTexts(nullptr);
    }

    // Must stay the first member: the initializers of the two variables below use it, and members
    // are set up in the order they are declared.
    testsupport::TempDir dir;
    testsupport::ScopedEnv config{"TVL_CONFIG_HOME", (dir / "config").string()};
    testsupport::ScopedEnv home{"HOME", (dir / "home").string()};
    testsupport::ScopedEnv userDirs{"XDG_CONFIG_HOME", std::nullopt};
    RecordingFileDialogs dialogs;
};

TEST_F(FilePickersTest, FilterEndsInTwoBars)
{
    struct Case {
        uint32_t id;
        const char* filter;
    };
    // Bars are added only up to two: 100 has none and gets both, 103 has one and gets one more,
    // and 101 stays as it is. Empty and unknown texts stay empty and get no bars.
    const Case cases[] = {
        {100, "Packages (*.am1x)|*.am1x||"},
        {101, "All|*.*||"},
        {102, ""},
        {103, "A|*.a|B|*.b||"},
        {999, ""},
        {0, ""},
    };
    for (const auto& c : cases) {
        // The second id has a usable filter, yet it must not appear in any result: only the first
        // id counts, even when its text is empty.
        const uint32_t ids[] = {c.id, 101};
        EXPECT_EQ(BuildFileFilter(ids), c.filter) << c.id;
    }
    EXPECT_EQ(BuildFileFilter(nullptr), "");
}

TEST_F(FilePickersTest, OpenAndSaveDialogsGetTheirFlagsAndInitialNames)
{
    const uint32_t filter[] = {100};
    std::string path;
    // Cancelling leaves `path` alone and remembers no folder, so the four calls do not affect each
    // other.
    dialogs.answer = IDCANCEL;
    ShowFileDialog(FileKind::Package, true, "am1x", filter, {}, nullptr, path);
    ShowFileDialog(FileKind::Package, false, nullptr, filter, {}, nullptr, path);
    ShowFileDialog(FileKind::Package, false, nullptr, filter, {}, nullptr, path, std::string("mine.amb"));
    // The initial name is either a text, used as it is, or a text id. The braces give the number
    // the exact type uint32_t, so 200 is looked up and becomes "initial.am1x".
    ShowFileDialog(FileKind::Package, false, nullptr, filter, {}, nullptr, path, uint32_t{200});
    // Must stop the test on failure, because the lines below index into the vector.
    ASSERT_EQ(dialogs.requests.size(), 4u);

    EXPECT_TRUE(dialogs.requests[0].open);
    EXPECT_EQ(dialogs.requests[0].flags, OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST |
                                             OFN_FILEMUSTEXIST | OFN_LONGNAMES);
    EXPECT_EQ(dialogs.requests[0].defaultExtension, "am1x");
    EXPECT_EQ(dialogs.requests[0].filter, "Packages (*.am1x)|*.am1x||");
    // An open dialog gets no initial name, although the fallback text 61443 is there.
    EXPECT_EQ(dialogs.requests[0].initialName, "");

    EXPECT_FALSE(dialogs.requests[1].open);
    EXPECT_EQ(dialogs.requests[1].flags,
              OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXTENSIONDIFFERENT | OFN_LONGNAMES);
    EXPECT_EQ(dialogs.requests[1].initialName, "Untitled");
    EXPECT_EQ(dialogs.requests[2].initialName, "mine.amb");
    EXPECT_EQ(dialogs.requests[3].initialName, "initial.am1x");
}

TEST_F(FilePickersTest, OnlyAnOkAnswerChangesThePathAndTheControl)
{
    std::string path = "before";
    std::string control = "before";
    auto setControl = [&](const std::string& text) { control = text; };
    // Only the address matters: it serves as a window handle that can be recognised in the
    // request.
    int owner = 0;

    dialogs.answer = IDCANCEL;
    EXPECT_EQ(ShowFileDialog(FileKind::Backup, true, nullptr, nullptr, setControl, &owner, path), IDCANCEL);
    EXPECT_EQ(path, "before");
    EXPECT_EQ(control, "before");
    EXPECT_EQ(dialogs.requests[0].parent, &owner);

    dialogs.answer = IDOK;
    EXPECT_EQ(ShowFileDialog(FileKind::Backup, true, nullptr, nullptr, setControl, &owner, path), IDOK);
    EXPECT_EQ(path, "/home/op/media.am1x");
    EXPECT_EQ(control, "/home/op/media.am1x");

    std::string viewPath;
    EXPECT_EQ(ShowFileDialogForView(FileKind::Backup, "amb", nullptr, &owner, viewPath), IDOK);
    // This form takes no open flag; the request shows that it is a save dialog.
    EXPECT_FALSE(dialogs.requests.back().open);
    EXPECT_EQ(dialogs.requests.back().parent, &owner);
    EXPECT_EQ(viewPath, "/home/op/media.am1x");
    EXPECT_EQ(BrowseForFolder(FileKind::Package, &owner), "/home/op/media.am1x");
}

// Each kind of file opens where one of its kind was last chosen: the
// documents folder the first time, and again when that folder is gone.
TEST_F(FilePickersTest, EachKindOpensInTheFolderLastUsedForIt)
{
    const std::filesystem::path documents = dir / "home" / "Documents";
    const std::filesystem::path backups = dir / "backups";
    const std::filesystem::path images = dir / "images";
    // The folders must exist, because one that is missing is passed over for the next choice.
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(backups);
    std::filesystem::create_directories(images);
    // One dialog of `kind`: where it opened; the operator picks `chosen`,
    // or cancels when it is empty.
    const auto pick = [&](FileKind kind, const std::filesystem::path& chosen) {
        const uint32_t filter[] = {100};
        dialogs.answer = chosen.empty() ? IDCANCEL : IDOK;
        dialogs.path = chosen.string();
        std::string path;
        ShowFileDialog(kind, true, nullptr, filter, {}, nullptr, path);
        // Returns where this dialog opened, before its own choice has any effect. What was chosen
        // shows only in the next call for the same kind.
        return dialogs.requests.back().initialFolder;
    };

    // The chosen file is never created; its parent folder is what gets remembered, so the next
    // backup dialog opens in `backups`.
    EXPECT_EQ(pick(FileKind::Backup, backups / "WQ-4400.amb"), documents.string());
    EXPECT_EQ(pick(FileKind::Backup, {}), backups.string());
    EXPECT_EQ(pick(FileKind::Image, images / "chart.tif"), documents.string());
    EXPECT_EQ(pick(FileKind::Image, {}), images.string());
    // Each kind keeps its own folder; a cancelled dialog remembers nothing.
    EXPECT_EQ(pick(FileKind::Measurement, {}), documents.string());
    EXPECT_EQ(pick(FileKind::Backup, {}), backups.string());
    EXPECT_EQ(pick(FileKind::Measurement, images / "patches.txt"), documents.string());
    EXPECT_EQ(pick(FileKind::Measurement, {}), images.string());
    EXPECT_EQ(pick(FileKind::Backup, {}), backups.string());
    // A save dialog remembers the same way.
    std::string saved;
    dialogs.answer = IDOK;
    dialogs.path = (images / "WQ-4400.amb").string();
    // Opens in `backups` and saves to `images`, so the backup dialog after it must open in
    // `images`.
    ShowFileDialog(FileKind::Backup, false, ".amb", nullptr, {}, nullptr, saved, std::string("WQ-4400.amb"));
    EXPECT_EQ(dialogs.requests.back().initialFolder, backups.string());
    EXPECT_EQ(pick(FileKind::Backup, {}), images.string());

    // The folder browser remembers the folder itself.
    dialogs.answer = IDOK;
    dialogs.path = images.string();
    // The first call starts in the documents folder and picks `images`; the second must start in
    // `images` itself and not in its parent.
    EXPECT_EQ(BrowseForFolder(FileKind::Package, nullptr), images.string());
    EXPECT_EQ(BrowseForFolder(FileKind::Package, nullptr), images.string());
    EXPECT_EQ(dialogs.browsedFrom, (std::vector<std::string>{documents.string(), images.string()}));
    EXPECT_EQ(InitialFolderOf(FileKind::Package), images.string());

    // A folder that is gone is not offered.
    std::filesystem::remove_all(images);
    // The last backup went to `images`, now removed, so the lookup falls back to the documents
    // folder.
    EXPECT_EQ(InitialFolderOf(FileKind::Backup), documents.string());
    std::filesystem::remove_all(documents);
    // No profile was ever chosen and the documents folder is gone too, which leaves the home
    // folder as the last choice.
    EXPECT_EQ(InitialFolderOf(FileKind::Profile), (dir / "home").string());
}

// Uses no fixture, so no recording service is installed and the calls meet the state without one.
TEST(FilePickers, WithoutADisplayEveryDialogIsCancelled)
{
    std::string path = "before";
    EXPECT_EQ(ShowFileDialog(FileKind::Export, false, nullptr, nullptr, {}, nullptr, path), IDCANCEL);
    EXPECT_EQ(path, "before");
    EXPECT_EQ(BrowseForFolder(FileKind::Export, nullptr), "");
}

}  // namespace
