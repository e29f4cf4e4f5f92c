// ReadPopHeader and WritePopHeader against the media library on the POP
// header fixtures; what is written is read back by the library and by
// xmllint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/media_files/media_file_parser.h"
#include "src/shared/maker_namespace.h"
#include "tests/media_files/media_files_support.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

const std::string kFixtureNamespace = "http://www.oxlen.com/ns/cmd/2008/07/common/";

// Each call of File gives a fresh copy under a new name, so a test can edit a fixture, or use one
// as the target of a write, without touching the source tree.
class PopHeaderFileTest : public mediafiles::MediaFilesTest {
protected:
    // A fixture in the temp folder with the build's namespace and the edits.
    std::string File(const std::string& fixture, const std::vector<std::pair<std::string, std::string>>& edits = {})
    {
        std::string text = testsupport::ReadFile(testsupport::SourceFolder() / "tests/fixtures/media/pop" / fixture);
        for (const auto& [from, to] : edits) {
            // An edit replaces only the first occurrence of its text, and a text that is not found
            // fails the test; otherwise a changed fixture would quietly turn the case into a read
            // of the unedited file.
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        // The swap comes after the edits, so edits are written against the fixture as it stands on
        // disk.
        const std::string uri = core::MakerNamespaceUri(core::kCommonCommandPath);
        // The search resumes one character further on. If the build's namespace equals the
        // fixture's, the replaced text matches again at the same place, and searching from there
        // would loop for ever.
        for (size_t at = text.find(kFixtureNamespace); at != std::string::npos; at = text.find(kFixtureNamespace, at + 1))
            text.replace(at, kFixtureNamespace.size(), uri);
        const auto file = dir / ("pop" + std::to_string(++files_) + ".xml");
        testsupport::WriteFile(file, text);
        return file.string();
    }

    // An XPath step of the common namespace for xmllint.
    static std::string Common(const std::string& localName)
    {
        // Matching on the local name spares xmllint a prefix binding and works with whichever
        // namespace the build uses.
        return "*[local-name()='" + localName + "']";
    }

private:
    // Raised before use, so the first file is pop1.xml. GoogleTest builds a new fixture object for
    // each test, which starts the count again.
    int files_ = 0;
};

TEST_F(PopHeaderFileTest, ReadsTheFixture)
{
    CPopHeader header;
    ASSERT_EQ(ReadPopHeader(header, File("POP_header.xml")), PARSE_SUCCESS);
    EXPECT_EQ(header.GetDbFormatVer(), "1.02");
    EXPECT_EQ(header.GetProductId(), 0x04A4);
    EXPECT_EQ(header.GetMaxMediumNum(), 120);
    EXPECT_EQ(header.GetPopDbTime(), 1695787499);
    const std::vector<std::string> keys = {"custom-media-type-oxlen-0001", "custom-media-type-oxlen-0002",
                                           "custom-media-type-oxlen-0003"};
    EXPECT_EQ(header.GetMediaOrder(), keys);
    EXPECT_EQ(header.GetHiddenFlags(), (std::map<std::string, int32_t>{{keys[0], 0}, {keys[1], 0}, {keys[2], 1}}));
    // The second checksum stands in the fixture as "00ff" and comes back in capitals, so the
    // reader brings hexadecimal digits to one form.
    EXPECT_EQ(header.GetChecksums(),
              (std::map<std::string, std::string>{{keys[0], "1A2B"}, {keys[1], "00FF"}, {keys[2], "0000"}}));
}

TEST_F(PopHeaderFileTest, WrittenHeaderReadsBackTheSame)
{
    CPopHeader header;
    ASSERT_EQ(ReadPopHeader(header, File("POP_header.xml")), PARSE_SUCCESS);
    // The fixture has this medium with flag 0, so the toggle hides it, and the written "visible"
    // element must say OFF, the reverse of the flag.
    ASSERT_TRUE(ToggleMediaVisible(header, "custom-media-type-oxlen-0001"));
    // As a signed 32-bit value this is -1294967296. The writer has to put it out as unsigned, and
    // the reader has to bring the same bits back.
    header.SetPopDbTime(static_cast<int32_t>(3000000000u));  // past the signed range
    header.SetProductId(0x19B08);                              // the low 16 bits are the id
    // The target starts as a bare header document of its own, so what is found in it afterwards
    // was put there by the write.
    const std::string target = File("POP_header_bare.xml");
    ASSERT_EQ(WritePopHeader(header, target), PARSE_SUCCESS);
    EXPECT_EQ(xmltest::Xmllint(target, "string(//" + Common("papertype_info") + "[1]/" + Common("visible") + ")"),
              "OFF");
    EXPECT_EQ(xmltest::Xmllint(target, "string(//" + Common("pop-db-time") + ")"), "3000000000");
    EXPECT_EQ(xmltest::Xmllint(target, "string(//" + Common("product_id") + ")"), "9B08");

    CPopHeader back;
    ASSERT_EQ(ReadPopHeader(back, target), PARSE_SUCCESS);
    EXPECT_EQ(back.GetMediaOrder(), header.GetMediaOrder());
    EXPECT_EQ(back.GetHiddenFlags(), header.GetHiddenFlags());
    EXPECT_EQ(back.GetChecksums(), header.GetChecksums());
    EXPECT_EQ(back.GetPopDbTime(), header.GetPopDbTime());
    // Compared with a literal because the id set above had a bit beyond the low 16, which does not
    // survive the write.
    EXPECT_EQ(back.GetProductId(), 0x9B08);
    EXPECT_EQ(back.GetDbFormatVer(), "1.02");
}

TEST_F(PopHeaderFileTest, Checksums)
{
    CPopHeader header;
    // Two digits are accepted and padded on the left to four, so 1A is kept as 001A.
    ASSERT_EQ(ReadPopHeader(header, File("POP_header.xml", {{"<ulvo:checksum>1A2B", "<ulvo:checksum>1A"}})),
              PARSE_SUCCESS);
    EXPECT_EQ(header.GetChecksums().at("custom-media-type-oxlen-0001"), "001A");

    // A checksum past four digits fails the read part-way: what came before
    // it stays in the header.
    CPopHeader partly;
    // The second medium carries the five-digit checksum. Its key is not in the order afterwards,
    // so a medium joins the header only once its checksum has been accepted.
    EXPECT_EQ(ReadPopHeader(partly, File("POP_header.xml", {{"<ulvo:checksum>00ff", "<ulvo:checksum>12345"}})),
              PARSE_ERR_READ_POP_HEADER);
    EXPECT_EQ(partly.GetMediaOrder(), std::vector<std::string>{"custom-media-type-oxlen-0001"});
    EXPECT_EQ(partly.GetDbFormatVer(), "1.02");

    // Each refusal starts from the good header and breaks one thing: a checksum with a digit that
    // is not hexadecimal, then none at all, then a missing hidden flag, then a version text of
    // eight characters.
    CPopHeader bad = header;
    bad.RemoveChecksum("custom-media-type-oxlen-0002");
    bad.AddChecksum("custom-media-type-oxlen-0002", "12G4");
    const std::string target = File("POP_header_bare.xml");
    // Taken once, before the four refused writes, and compared after the last: a header is refused
    // before anything reaches the target.
    const std::string before = testsupport::ReadFile(target);
    EXPECT_EQ(WritePopHeader(bad, target), PARSE_ERR_WRITE_POP_HEADER);
    bad.RemoveChecksum("custom-media-type-oxlen-0002");
    EXPECT_EQ(WritePopHeader(bad, target), PARSE_ERR_WRITE_POP_HEADER);
    CPopHeader noFlag = header;
    noFlag.RemoveHiddenFlag("custom-media-type-oxlen-0003");
    EXPECT_EQ(WritePopHeader(noFlag, target), PARSE_ERR_WRITE_POP_HEADER);
    CPopHeader longVersion = header;
    longVersion.SetDbFormatVer("1.020000");
    EXPECT_EQ(WritePopHeader(longVersion, target), PARSE_ERR_WRITE_POP_HEADER);
    EXPECT_EQ(testsupport::ReadFile(target), before);
}

TEST_F(PopHeaderFileTest, EmptyAndIncompleteHeaders)
{
    CPopHeader empty;
    // Renames the three media elements so that the reader finds none, while the document stays
    // well formed. A closing tag alone would match at the first medium only, so each edit joins it
    // to the opening tag that follows, and the last one to the end of the list.
    const std::string noMedia = File("POP_header.xml", {{"<ulvo:papertype_info id=\"custom-media-type-oxlen-0001\">",
                                                          "<ulvo:unused>"},
                                                         {"</ulvo:papertype_info>\n    <ulvo:papertype_info id=\"custom-media-type-oxlen-0002\">",
                                                          "</ulvo:unused>\n    <ulvo:unused>"},
                                                         {"</ulvo:papertype_info>\n    <ulvo:papertype_info id=\"custom-media-type-oxlen-0003\">",
                                                          "</ulvo:unused>\n    <ulvo:unused>"},
                                                         {"</ulvo:papertype_info>\n  </ulvo:papertype_info_list>",
                                                          "</ulvo:unused>\n  </ulvo:papertype_info_list>"}});
    ASSERT_EQ(ReadPopHeader(empty, noMedia), PARSE_SUCCESS);
    EXPECT_TRUE(empty.GetMediaOrder().empty());
    // The rest of the header is still read when the media list is empty.
    EXPECT_EQ(empty.GetMaxMediumNum(), 120);

    // The library reads a header without its database time only in part.
    CPopHeader partial;
    EXPECT_EQ(ReadPopHeader(partial, File("POP_header.xml", {{"<ulvo:pop-db-time>1695787499</ulvo:pop-db-time>", ""}})),
              PARSE_ERR_READ_POP_HEADER);
    // An empty path is refused in both directions with the same codes as a bad document, so
    // callers cannot tell the two apart by the code.
    EXPECT_EQ(ReadPopHeader(partial, ""), PARSE_ERR_READ_POP_HEADER);
    EXPECT_EQ(WritePopHeader(partial, ""), PARSE_ERR_WRITE_POP_HEADER);
    // A key already in the header cannot be added again.
    CPopHeader twice;
    const std::string file = File("POP_header.xml");
    // The first read must succeed, so that the failure of the second can only come from the keys
    // already held.
    ASSERT_EQ(ReadPopHeader(twice, file), PARSE_SUCCESS);
    EXPECT_EQ(ReadPopHeader(twice, file), PARSE_ERR_READ_POP_HEADER);
}

}  // namespace
