#include "common/foundation/file_pickers.h"

#include <gtest/gtest.h>

#include "common/foundation/ui_texts.h"

namespace {

class RecordingFileDialogs : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosenPath) override
    {
        requests.push_back(request);
        if (answer == IDOK) chosenPath = path;
        return answer;
    }
    std::string BrowseForFolder(WindowHandle) override { return path; }

    std::vector<FileDialogRequest> requests;
    int answer = IDOK;
    std::string path = "/home/op/media.am1x";
};

class FilePickersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto table = UiTextTable::Parse("100=Packages (*.am1x)|*.am1x\n101=All|*.*||\n102=\n103=A|*.a|B|*.b|\n"
                                        "200=initial.am1x\n61443=Untitled\n");
        ASSERT_TRUE(table);
        SetUiTexts(std::make_shared<const UiTexts>(UiTextTable{}, *table));
        SetFileDialogService(&dialogs);
    }
    void TearDown() override
    {
        SetFileDialogService(nullptr);
        SetUiTexts(nullptr);
    }

    RecordingFileDialogs dialogs;
};

TEST_F(FilePickersTest, FilterEndsInTwoBars)
{
    struct Case {
        uint32_t id;
        const char* filter;
    };
    const Case cases[] = {
        {100, "Packages (*.am1x)|*.am1x||"},
        {101, "All|*.*||"},
        {102, ""},
        {103, "A|*.a|B|*.b||"},
        {999, ""},
        {0, ""},
    };
    for (const auto& c : cases) {
        const uint32_t ids[] = {c.id, 101};
        EXPECT_EQ(BuildFileFilter(ids), c.filter) << c.id;
    }
    EXPECT_EQ(BuildFileFilter(nullptr), "");
}

TEST_F(FilePickersTest, OpenAndSaveDialogsGetTheirFlagsAndInitialNames)
{
    const uint32_t filter[] = {100};
    std::string path;
    ShowFileDialog(true, "am1x", filter, {}, nullptr, path);
    ShowFileDialog(false, nullptr, filter, {}, nullptr, path);
    ShowFileDialog(false, nullptr, filter, {}, nullptr, path, std::string("mine.amb"));
    ShowFileDialog(false, nullptr, filter, {}, nullptr, path, uint32_t{200});
    ASSERT_EQ(dialogs.requests.size(), 4u);

    EXPECT_TRUE(dialogs.requests[0].open);
    EXPECT_EQ(dialogs.requests[0].flags, OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST |
                                             OFN_FILEMUSTEXIST | OFN_LONGNAMES);
    EXPECT_EQ(dialogs.requests[0].defaultExtension, "am1x");
    EXPECT_EQ(dialogs.requests[0].filter, "Packages (*.am1x)|*.am1x||");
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
    int owner = 0;

    dialogs.answer = IDCANCEL;
    EXPECT_EQ(ShowFileDialog(true, nullptr, nullptr, setControl, &owner, path), IDCANCEL);
    EXPECT_EQ(path, "before");
    EXPECT_EQ(control, "before");
    EXPECT_EQ(dialogs.requests[0].parent, &owner);

    dialogs.answer = IDOK;
    EXPECT_EQ(ShowFileDialog(true, nullptr, nullptr, setControl, &owner, path), IDOK);
    EXPECT_EQ(path, "/home/op/media.am1x");
    EXPECT_EQ(control, "/home/op/media.am1x");

    std::string viewPath;
    EXPECT_EQ(ShowFileDialogForView("amb", nullptr, &owner, viewPath), IDOK);
    EXPECT_FALSE(dialogs.requests.back().open);
    EXPECT_EQ(dialogs.requests.back().parent, &owner);
    EXPECT_EQ(viewPath, "/home/op/media.am1x");
    EXPECT_EQ(BrowseForFolder(&owner), "/home/op/media.am1x");
}

TEST(FilePickers, WithoutADisplayEveryDialogIsCancelled)
{
    std::string path = "before";
    EXPECT_EQ(ShowFileDialog(false, nullptr, nullptr, {}, nullptr, path), IDCANCEL);
    EXPECT_EQ(path, "before");
    EXPECT_EQ(BrowseForFolder(nullptr), "");
}

}  // namespace
