// A custom media made from a maker's media and from a custom media of the
// demo printer: the values of the new media as the printer will receive
// them (read back from the rebuilt archive), its files and its ids.
#include <gtest/gtest.h>

#include <set>

#include "common/custom_media/custom_media_document.h"
#include "common/media_files/media_file_parser.h"
#include "tests/custom_media/demo_printer_fixture.h"

namespace {

using namespace customtest;

// Answers every query of the document interface with "nothing there" and keeps only the flag that
// creation reports through SetBaseMediaIsOriginal.
class RecordingDocument : public ICustomMediaDocument {
public:
    std::string GetAddPresenterKey() const override { return {}; }
    CMediaPresenter* GetPrinterMediaPresenter(const std::string&) override { return nullptr; }
    bool GetDryTimeValues(std::vector<int32_t>&) const override { return false; }
    void SetBaseMediaIsOriginal(bool original) override { baseIsOriginal = original; }
    // Empty until the setter is called, so comparing it with true or false also fails when
    // creation never reported the flag.
    std::optional<bool> baseIsOriginal;
};

// Registers the document for one scope. The destructor runs on an early return from an ASSERT too,
// so the global registration does not keep pointing at a dead local. Declare it after the document
// it registers, and do not nest it: it resets to null, not to an earlier document.
class ScopedDocument {
public:
    explicit ScopedDocument(ICustomMediaDocument* document) { SetCustomMediaDocument(document); }
    ~ScopedDocument() { SetCustomMediaDocument(nullptr); }
};

// A UUID in its 36-character text form, every letter upper case.
bool IsUpperCaseUuid(const std::string& text)
{
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Hyphens at 8, 13, 18 and 23 split the 36 characters into groups of 8, 4, 4, 4 and 12.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Expected value of a MIT parameter of the new media.
enum class From { Literal, Base, TubeClass, TubeSize };
// One row of the expectation table. The value counts only for From::Literal; for the other kinds
// the check loop derives the text from the base media.
struct Expected {
    int id;
    From from;
    const char* value = "";
};

class CustomMediaCreation : public DemoPrinterFixture {
protected:
    // The new media as a second presenter reads it from its archive.
    CMiniPOP Reread(const std::string& key, int32_t languageId = LANGUAGE_EN)
    {
        // A presenter of its own with its own "reread" folder, so the values come from the archive
        // and not from what the presenter under test holds in memory.
        CPrinterMediaPresenter reader(Record(), (dir / "root").string(), (dir / "reread").string(),
                                      true, false);
        // EXPECT and not ASSERT, because gtest allows ASSERT only in functions returning void.
        // After a failure the helper carries on and returns whatever it has read.
        EXPECT_EQ(reader.ReceivePopHeaderFile(), 0u);
        std::string mitMap;
        EXPECT_EQ(presenter->PullMitMapFilePath(mitMap), 0u);
        const std::string archive = Media(key).GetArchivePath();
        CMiniPOP media(archive, key);
        EXPECT_EQ(reader.ReadMiniPOP(archive, mitMap, media, languageId), 0);
        return media;
    }

    // Reads a single HMI file into a scratch media, so each file's category can be checked apart
    // from the merged data of the whole media.
    static std::string Category(const CMiniPOP& media, const std::string& hmiPath)
    {
        CMiniPOP scratch;
        const int32_t mode = 0;
        EXPECT_EQ(ReadHmiData(scratch, hmiPath, &mode), 0) << hmiPath;
        // A media without a key gets a "?" appended, which makes the comparison with "14" fail.
        return scratch.GetHmiData().GetMediumCategory() + (media.GetMediaKey().empty() ? "?" : "");
    }

    // Every ICC name of the HMI tree with its colour mode.
    static std::multiset<std::pair<int, std::string>> IccNames(const CHmiData& hmi)
    {
        // A multiset, so that two qualities of one mode naming the same profile count twice and a
        // lost one shows up when two trees are compared.
        std::multiset<std::pair<int, std::string>> names;
        for (const auto& [modeId, mode] : hmi.GetPrintColorModes()) {
            for (const auto& [borderlessId, borderless] : mode.GetChildren()) {
                for (const auto& [purposeId, purpose] : borderless.GetChildren()) {
                    for (const auto& [qualityId, quality] : purpose.GetChildren()) {
                        // Value 0 of a quality is taken as its profile name; a quality without
                        // that value is left out.
                        const auto name = quality.GetValues().find(0);
                        if (name != quality.GetValues().end()) names.insert({modeId, name->second});
                    }
                }
            }
        }
        return names;
    }

    static std::set<std::string> ArchiveMembers(const std::string& archive)
    {
        const testsupport::CommandResult listed = testsupport::RunCommand({"tar", "-tf", archive});
        EXPECT_EQ(listed.exitCode, 0) << archive;
        std::set<std::string> names;
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);) {
            // Folder entries end in a slash and are skipped. The rest lose their first path part,
            // so "miniPOP_X/target.cal" becomes "target.cal"; a name without a slash stays whole,
            // as npos + 1 wraps to 0.
            if (!line.empty() && line.back() != '/') names.insert(line.substr(line.find('/') + 1));
        }
        return names;
    }
};

TEST_F(CustomMediaCreation, FromAMakerMediaTheCopyIsMarkedAndCleared)
{
    // The second model keeps the paper tube class in its MIT files.
    UseSecondModel();
    AddToPrinterArchive(kGlossyPhoto170, {{"Photo_Q3.icc", "colour profile"},
                                       {"Photo_Mono_Q3.icc", "monochrome profile"},
                                       {"target.cal", "calibration"}},
                        // A tube class 2 and a tube size, to see the roll bin's rule.
                        [&](const fs::path& folder) { SetPrinterMitValues(folder, {{36, "2"}, {46, "76.2"}}); });
    StartPrinter({kGlossyPhoto170});
    const std::string base = Key(kGlossyPhoto170);
    // Proves that the edited archive arrived. With another tube class the roll pass would expect
    // the base's own value and the change from 2 to 0 would go untested.
    ASSERT_EQ(Mit(base, 36), "2");
    std::string baseCategory;
    ASSERT_EQ(presenter->PullHmiParam(base, 0, baseCategory), 0u);

    // Both passes copy the same base with the same presenter; only the roll flag differs, and with
    // it the expected feed and tube values.
    for (const bool roll : {false, true}) {
        SCOPED_TRACE(roll ? "roll input bin" : "no roll input bin");
        RecordingDocument document;
        ScopedDocument scope(&document);
        ASSERT_EQ(CreateCustomMiniPOP(*presenter, *presenter, base, LANGUAGE_EN, roll), 0);
        EXPECT_EQ(document.baseIsOriginal, true);

        const std::vector<std::string> ids = presenter->GetConvertedMediaIdList();
        // Holds on the second pass too: the list names the media of the latest creation and does
        // not grow.
        ASSERT_EQ(ids.size(), 1u);
        const std::string key = ids[0];
        // The prefix stays lower case, the UUID is upper case.
        ASSERT_EQ(key.rfind("custom-media-type-oxlen-", 0), 0u) << key;
        // The key without its prefix. This bare id, not the whole key, is what MIT parameter 0 has
        // to hold.
        const std::string uuid = key.substr(std::string(kCustomMediaKeyPrefix).size());
        EXPECT_TRUE(IsUpperCaseUuid(uuid)) << key;

        const CMiniPOP created = Reread(key);
        const std::string baseTube = Mit(base, 36);
        const std::string baseTubeSize = Mit(base, 46);
        // In the rows that choose by roll, the literal applies only with a roll bin; without one
        // it is ignored and the base's value is expected. The table stores raw pointers into uuid
        // and baseCategory, so both strings must outlive it unchanged.
        const Expected expected[] = {
            {0, From::Literal, uuid.c_str()}, {1, From::Literal, "1"},  {2, From::Literal, kGlossyPhoto170},
            {3, From::Literal, baseCategory.c_str()},
            {4, From::Literal, "0"},          {5, From::Literal, "0"},  {6, From::Literal, "0"},
            {24, From::Literal, "2"},         {42, From::Literal, "0"}, {20, From::Literal, "0"},
            {10, From::Literal, "0"},         {11, From::Literal, "0"}, {12, From::Literal, "0"},
            {13, From::Literal, "0"},         {14, From::Literal, "0"}, {40, From::Literal, "50"},
            {37, roll ? From::Literal : From::Base, "1"},  {38, roll ? From::Literal : From::Base, "1"},
            {39, roll ? From::Literal : From::Base, "1"},  {41, roll ? From::Literal : From::Base, "65280"},
            {36, roll ? From::TubeClass : From::Base},     {46, roll ? From::TubeSize : From::Base},
            {18, From::Base},                              {25, From::Base},
        };
        for (const Expected& e : expected) {
            std::string want = e.value;
            if (e.from == From::Base) want = Mit(base, e.id);
            // Only class "2" is replaced, by "0"; any other class is expected to pass through.
            if (e.from == From::TubeClass) want = baseTube == "2" ? "0" : baseTube;
            // An existing size becomes "0", here from "76.2", while an empty one stays empty.
            if (e.from == From::TubeSize) want = baseTubeSize.empty() ? "" : "0";
            // Each value is checked in the reread archive and then in the presenter's own record,
            // so a change that reaches only one of them is caught.
            EXPECT_EQ(created.GetMitData().GetStringParam(CMitData::MitParamId(e.id)), want) << "MIT " << e.id;
            EXPECT_EQ(Mit(key, e.id), want) << "stored MIT " << e.id;
        }

        // Every HMI file of the copy says "custom".
        EXPECT_EQ(created.GetHmiData().GetMediumCategory(), "14");
        // These stop the test early, since Category would otherwise be handed an empty path.
        ASSERT_FALSE(created.GetHmi2FilePath().empty());
        ASSERT_FALSE(created.GetHmi3FilePath().empty());
        EXPECT_EQ(Category(created, created.GetHmi2FilePath()), "14");
        EXPECT_EQ(Category(created, created.GetHmi3FilePath()), "14");

        // Colour qualities name the printer's profile; monochrome ones keep theirs.
        for (const auto& [mode, name] : IccNames(created.GetHmiData())) {
            if (mode == 1) {
                EXPECT_EQ(name, "Photo_Mono_Q3.icc");
            } else {
                EXPECT_EQ(name, kDefaultIccProfileName);
            }
        }
        // Only the profile that stays named is carried over.
        const std::set<std::string> members = ArchiveMembers(created.GetArchivePath());
        EXPECT_EQ(members.count("Photo_Mono_Q3.icc"), 1u);
        EXPECT_EQ(members.count("Photo_Q3.icc"), 0u);
        EXPECT_EQ(members.count("target.cal"), 0u);
        // Counted in the reread media as well, so an extra profile under any other name would
        // show.
        EXPECT_EQ(created.GetIccDataMap().size(), 1u);
    }
}

TEST_F(CustomMediaCreation, TwoCreationsGiveTwoMediaSideBySide)
{
    StartPrinter({kPlainPaper});
    ASSERT_EQ(CreateCustomMiniPOP(*presenter, *presenter, Key(kPlainPaper), LANGUAGE_EN, false), 0);
    const std::string first = presenter->GetConvertedMediaIdList().at(0);
    ASSERT_EQ(CreateCustomMiniPOP(*presenter, *presenter, Key(kPlainPaper), LANGUAGE_EN, false), 0);
    // Index 0 again: the second creation has replaced the first id in the list.
    const std::string second = presenter->GetConvertedMediaIdList().at(0);
    EXPECT_NE(first, second);
    EXPECT_EQ(presenter->GetConvertedMediaIdList().size(), 1u);
    // The first media is checked after the second creation, so an overwritten or removed archive
    // would be noticed.
    for (const std::string& key : {first, second}) {
        const std::string uuid = key.substr(std::string(kCustomMediaKeyPrefix).size());
        EXPECT_TRUE(fs::is_regular_file(WorkFolder() / "mediaFile" / ("miniPOP_" + uuid + ".tar"))) << key;
        EXPECT_EQ(Media(key).GetArchivePath(), (WorkFolder() / "mediaFile" / ("miniPOP_" + uuid + ".tar")).string());
        // The unpack folder bears the archive's file name, ".tar" included. Inside it, no folder
        // may still be called after the base media.
        EXPECT_FALSE(fs::exists(WorkFolder() / ("miniPOP_" + uuid + ".tar") / ("miniPOP_" + std::string(kPlainPaper))))
            << "the folder inside the archive carries the new id";
    }
}

TEST_F(CustomMediaCreation, FromACustomMediaTheCopyKeepsEveryValue)
{
    AddToPrinterArchive(kCustomGlossy, {{"Custom_Glossy.icc", "the user's profile"}});
    StartPrinter({kCustomGlossy});
    const std::string base = Key(kCustomGlossy);
    // Taken before any creation, as the reference for the comparisons below.
    const CMiniPOP before = Media(base);

    RecordingDocument document;
    ScopedDocument scope(&document);
    // The base is received from the printer again: a printer that cannot
    // send it stops the creation with the receipt's code.
    Printer().SetFaults({"ReceiveData ng NotFoundFile times=1"});
    EXPECT_EQ(CreateCustomMiniPOP(*presenter, *presenter, base, LANGUAGE_EN, true), 14);
    // The flag is reported even though this creation fails.
    EXPECT_EQ(document.baseIsOriginal, false);
    EXPECT_TRUE(presenter->GetConvertedMediaIdList().empty());

    // The fault was set for one time only, so the same call now succeeds.
    ASSERT_EQ(CreateCustomMiniPOP(*presenter, *presenter, base, LANGUAGE_EN, true), 0);
    const std::string key = presenter->GetConvertedMediaIdList().at(0);
    const CMiniPOP created = Reread(key);
    // The whole parameter map is compared, with only the id in parameter 0 replaced. The roll flag
    // is true here, yet the feed and tube values must stay as they were, unlike in a copy of a
    // maker's media.
    CMitData::ParamMap want = before.GetMitData().GetParams();
    want[CMitData::MitParamId(0)] = key.substr(std::string(kCustomMediaKeyPrefix).size());
    EXPECT_EQ(created.GetMitData().GetParams(), want);
    EXPECT_EQ(IccNames(created.GetHmiData()), IccNames(before.GetHmiData()));
    EXPECT_EQ(created.GetHmiData().GetMediumCategory(), "14");
    ASSERT_EQ(created.GetIccDataMap().size(), 1u);
    // The map is keyed by path, and the folder differs between media, so only the file name is
    // compared.
    EXPECT_EQ(GetFileNameFromPath(created.GetIccDataMap().begin()->first.c_str()), "Custom_Glossy.icc");
}

TEST_F(CustomMediaCreation, NamesOfTheNewMediaReachItsFilesInEveryLanguage)
{
    // The name checks compare with every media of the printer.
    StartPrinter(kAllMedia);
    const std::string base = Key(kGlossyPhoto);
    ASSERT_EQ(CreateCustomMiniPOP(*presenter, *presenter, base, LANGUAGE_EN, false), 0);
    const std::string key = presenter->GetConvertedMediaIdList().at(0);

    // The printer's own check accepts the first copy names of its media.
    std::string panel;
    std::string driver;
    ASSERT_EQ(presenter->GetMediaNamebyMediaID(base, panel, driver, LANGUAGE_EN), 0u);
    std::string english = panel;
    // Kept because CreateCustomMediaName overwrites panel with the new name.
    const std::string basePanel = panel;
    ASSERT_TRUE(CreateCustomMediaName(*presenter, base, panel, driver, english, LANGUAGE_EN));
    // The limit is 20 bytes: "(Copy)" takes 6, which leaves 14 for the start of the base name.
    EXPECT_EQ(panel, ("(Copy)" + basePanel).substr(0, 20));
    EXPECT_EQ(english, panel);
    EXPECT_EQ(driver.rfind("(Copy)", 0), 0u) << driver;
    EXPECT_FALSE(MakeCopyMediaName(*presenter, base, 3, panel, LANGUAGE_EN)) << "no such kind";

    // The panel name goes to the MIT data and the driver name to the HMI data, both for French
    // only; every other language gets the English name in both places.
    ASSERT_TRUE(SetCustomMediaName(*presenter, key, "Mon papier", "Mon papier du pilote", "My paper", LANGUAGE_FR));
    // LANGUAGE_ALL, because the loop below looks at the names of all languages and not just one.
    const CMiniPOP written = Reread(key, LANGUAGE_ALL);
    for (int32_t language = LANGUAGE_JP; language <= LANGUAGE_PT_BR; ++language) {
        SCOPED_TRACE(language);
        const bool own = language == LANGUAGE_FR;
        EXPECT_EQ(written.GetMitData().GetMediaNames().GetName(language), own ? "Mon papier" : "My paper");
        EXPECT_EQ(written.GetHmiData().GetMediaName(language), own ? "Mon papier du pilote" : "My paper");
    }
}

TEST_F(CustomMediaCreation, AnUnknownBaseCreatesNothing)
{
    StartPrinter({});
    EXPECT_EQ(CreateCustomMiniPOP(*presenter, *presenter, Key("not-there"), LANGUAGE_EN, false), 54);
    EXPECT_TRUE(presenter->GetConvertedMediaIdList().empty());
    // The printer starts without media, so the store must still be entirely empty: a refused
    // creation leaves no partial entry.
    EXPECT_TRUE(presenter->GetMediaDataStore().GetMediaMap().empty());
}

}  // namespace
