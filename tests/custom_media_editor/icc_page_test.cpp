// The ICC profile page over a custom media of the demo printer: what a
// failed check shows, an import that serves every purpose of a media
// without fluorescence, and the imports the save drops.
#include <gtest/gtest.h>

#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media_editor/icc_page.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/ui_texts.h"
#include "tests/custom_media/media_set_fixture.h"

namespace fs = std::filesystem;

namespace {

// Answers a file request without any dialog. An empty path acts as Cancel and leaves the chosen
// string as it was; a set path is returned with IDOK. The counter rises in both cases, so a test
// can tell a cancelled dialog from one that was never opened.
class ScriptedFiles : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest&, std::string& chosen) override
    {
        ++asked;
        if (path.empty()) return IDCANCEL;
        chosen = path;
        return IDOK;
    }
    std::string BrowseForFolder(WindowHandle, const std::string&) override { return {}; }
    std::string path;
    int asked = 0;
};

// Keeps the last values the page pushed. The purpose list starts as shown, so a check that it is
// hidden passes only after FillPurposes was called with false. The tests hand the recorded
// selection back as the list index of the next click.
class FakeIccView : public IEditCustomIccView {
public:
    WindowHandle Handle() override { return nullptr; }
    void FillPurposes(const std::vector<std::string>& t, int s, bool sh) override
    {
        texts = t;
        selected = s;
        shown = sh;
    }
    void SetExplanation(const std::string& text) override { explanation = text; }
    void SetShownFile(const std::string& path) override { file = path; }
    std::vector<std::string> texts;
    int selected = -1;
    bool shown = true;
    std::string explanation, file;
};

TEST(IccPage, CheckResultsAndTheirMessages)
{
    const auto english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
    ASSERT_TRUE(english.has_value());
    SetUiTexts(std::make_shared<UiTexts>(*english, *english));
    const std::pair<int, uint32_t> ids[] = {{1, 1381}, {0, 1382}, {3, 1380}};
    for (const auto& [code, id] : ids) {
        IccImportMessage message;
        ASSERT_TRUE(IccImportFailureMessage(code, 0, &message)) << code;
        EXPECT_EQ(message.messageId, id) << code;
    }
    // Code 2 comes with finished text instead of a message id: the id stays 0 and the second
    // argument, here 123456, appears in the text. Codes 4 and 7 return false, so there is nothing
    // to show for them.
    IccImportMessage message;
    ASSERT_TRUE(IccImportFailureMessage(2, 123456, &message));
    EXPECT_EQ(message.messageId, 0u);
    EXPECT_NE(message.text.find("123456"), std::string::npos) << message.text;
    EXPECT_FALSE(IccImportFailureMessage(4, 0, &message));
    EXPECT_FALSE(IccImportFailureMessage(7, 0, &message));
    SetUiTexts(nullptr);
}

class IccPageTest : public mediasets::MediaSetFixture {
protected:
    // The base fixture goes first because the work folder and the printer come from it. The
    // presenter has to be added to the document before its key can be looked up, and the pointer
    // received belongs to the document.
    void SetUp() override
    {
        MediaSetFixture::SetUp();
        const auto english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        ASSERT_TRUE(english.has_value());
        SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        SetMessageBoxService(&boxes);
        SetFileDialogService(&files);
        doc = std::make_unique<CTVLDoc>();
        auto set = LoadPrinter(mediasets::kModelA, dir / "work");
        doc->AddPrinterMediaPresenter("custom", *set);
        doc->SetAddPresenterKey("custom");
        ASSERT_TRUE(doc->GetPrinterMediaPresenter("custom", &custom));
        custom->PutConvertedMediaIdList({mediaId});
    }
    // Both services point at members of this fixture, so they are unregistered before those
    // members die. Resetting the document leaves the presenter pointer dangling; nothing may use
    // it afterwards.
    void TearDown() override
    {
        SetFileDialogService(nullptr);
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
        doc.reset();
        MediaSetFixture::TearDown();
    }
    const std::string mediaId = mediasets::Key(mediasets::kGalleryMatte);
    std::unique_ptr<CTVLDoc> doc;
    CPrinterMediaPresenter* custom = nullptr;
    RecordingMessageBoxService boxes;
    ScriptedFiles files;
};

TEST_F(IccPageTest, AnImportServesEveryPurposeAndIsDroppedWhenReset)
{
    FakeIccView view;
    CEditCustomIccPresenter page(*doc, view);
    ASSERT_TRUE(page.OnInitDialog()) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    ASSERT_FALSE(page.Fluorescence());
    EXPECT_FALSE(view.shown) << "one profile serves all purposes: no purpose list";
    EXPECT_EQ(doc->iccChangedText1, "0");
    EXPECT_EQ(doc->iccChangedText2, "");

    // Cancelled: nothing changes.
    page.OnClickedImportIcc(view.selected);
    // One request shows that the click did reach the file dialog, so the unchanged state below is
    // the result of IDCANCEL.
    EXPECT_EQ(files.asked, 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(doc->IsModified());

    const fs::path profile = dir / "Studio.icc";
    testsupport::WriteFile(profile, mediasets::OutputRgbProfile(4000));
    files.path = profile.string();
    page.OnClickedImportIcc(view.selected);
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.back().text;
    EXPECT_EQ(view.file, profile.string());
    // One click on one list entry must fill every purpose. The lookup with at() throws for a
    // purpose without a name, where operator[] would quietly add an empty one.
    for (int purpose : page.Purposes()) EXPECT_EQ(page.ImportedProfileNames().at(purpose), "Studio.icc") << purpose;
    EXPECT_EQ(doc->iccChangedText1, "1");
    EXPECT_TRUE(doc->IsModified());
    std::string name;
    // Asks the presenter instead of the page: the profile name is already stored with the media
    // right after the import.
    ASSERT_TRUE(PullIccProfileName(*custom, mediaId, name, page.Purposes().front(), false));
    EXPECT_EQ(name, "Studio.icc");

    // A reset of the photo ink level drops the shown import of every purpose.
    page.RemoveInvalidatedProfiles({{0, false}});
    EXPECT_TRUE(page.ShownFiles().empty());
    // Selecting the same entry again makes the page push its file once more, and the path recorded
    // from the import has to be gone.
    page.OnSelchangePriority(view.selected);
    EXPECT_EQ(view.file, "");
}

TEST_F(IccPageTest, ARefusedProfileShowsItsMessage)
{
    FakeIccView view;
    CEditCustomIccPresenter page(*doc, view);
    ASSERT_TRUE(page.OnInitDialog());
    const fs::path bad = dir / "Bad.icc";
    // Twenty bytes cannot even hold the 128-byte header of an ICC profile. The refusal shows
    // message 1380, the one that check result 3 maps to in the first test.
    testsupport::WriteFile(bad, std::string(20, 'x'));
    files.path = bad.string();
    page.OnClickedImportIcc(view.selected);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(1380));
    EXPECT_EQ(view.file, "");
}

}  // namespace
