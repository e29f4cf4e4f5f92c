// Documents from printers, packages and downloads may be hostile: the
// library refuses entity tricks and outside DTDs without ever opening a file
// the document points to.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Watches files for being opened or read.
class OpenWatch {
public:
    // IN_NONBLOCK makes the read in SawAnything fail at once when no event is queued; without it,
    // a document that touches nothing would leave the test hanging there.
    OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(fd_); }
    bool Add(const std::filesystem::path& file)
    {
        return inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS) >= 0;
    }
    // Takes queued events off the descriptor, so a later call reports what happened since. An
    // empty queue makes read return -1, which counts as nothing seen.
    bool SawAnything()
    {
        // The kernel writes inotify_event records here, hence the alignment. A buffer too small
        // for the next record would make read fail, which would look like silence.
        alignas(inotify_event) char buffer[4096];
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

class HostileXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both files are written before they are watched: writing opens them, and that IN_OPEN
        // would otherwise be taken for the library's doing.
        WriteFile(secret, "LEAKED");
        // Declares the entity that some documents use as &leak;, so it could resolve only if this
        // file were loaded.
        WriteFile(dtd, "<!ENTITY leak \"LEAKED\"><!ELEMENT a ANY>");
        ASSERT_TRUE(watch.Add(secret));
        ASSERT_TRUE(watch.Add(dtd));
    }

    std::string Expand(std::string text)
    {
        for (auto [mark, file] : {std::pair{"SECRET", &secret}, std::pair{"DTD", &dtd}}) {
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, std::string(mark).size(), file->string());
        }
        return text;
    }

    // Must stay ahead of secret and dtd, whose initializers use it; members are initialized in the
    // order they are declared.
    TempDir dir;
    std::filesystem::path secret = dir / "secret.txt";
    std::filesystem::path dtd = dir / "outside.dtd";
    OpenWatch watch;
};

TEST_F(HostileXmlTest, RefusesEntitiesAndOutsideDtdsWithoutReadingThem)
{
    // Each level repeats the one before ten times, so &lol9; stands for 10^9 copies of "lol",
    // about 3 GB of text from a tiny document.
    const std::string laughs =
        "<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
        "]><lolz>&lol9;</lolz>";
    // The cases whose root is just <a/> refer to no entity, so the declaration or the outside DTD
    // alone must be enough for refusal. The last case points to no file at all: an internal entity
    // is refused too.
    const std::string cases[] = {
        laughs,
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://SECRET\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"SECRET\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://DTD\"> %p;]><a>&leak;</a>",
        "<!DOCTYPE a SYSTEM \"file://DTD\"><a>&leak;</a>",
        "<!DOCTYPE a SYSTEM \"DTD\"><a/>",
        "<!DOCTYPE a PUBLIC \"-//Oxlen//Test//EN\" \"DTD\"><a/>",
        "<!DOCTYPE a [<!ENTITY img SYSTEM \"SECRET\" NDATA gif>]><a/>",
        "<!DOCTYPE a [<!ENTITY inner \"<b>x</b>\">]><a>&inner;</a>",
    };
    for (const auto& text : cases) {
        std::string xml = Expand(text);
        int error = -1;
        EXPECT_EQ(CreateDocByBin(xml.data(), xml.size(), 0, &error), nullptr) << xml;
        EXPECT_EQ(error, XD_NOT_WELL_FORMED) << xml;

        // The same text goes in again from disk, through both file interfaces. This file is not
        // watched, so reading it leaves no event.
        auto file = dir / "hostile.xml";
        WriteFile(file, xml);
        EXPECT_EQ(CreateDocByFile(file.c_str(), &error), nullptr) << xml;
        XPHANDLE doc = nullptr;
        XPHANDLE root = nullptr;
        EXPECT_EQ(xpCreateDoc(&doc, &root, file.c_str(), 0, 0, 0), XD_NOT_WELL_FORMED) << xml;
        EXPECT_EQ(doc, nullptr);
        // inotify queues an event as the file is opened, so one look after all three loads misses
        // nothing and still names the document at fault.
        EXPECT_FALSE(watch.SawAnything()) << xml;
    }
}

TEST_F(HostileXmlTest, HarmlessDoctypesAndIncludesAreKeptAsTheyAre)
{
    const std::string cases[] = {
        "<!DOCTYPE a><a>ok</a>",
        "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>ok</a>",
        // Inclusion is never processed: the element stays an element.
        "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\">ok<xi:include href=\"SECRET\" parse=\"text\"/></a>",
    };
    for (const auto& text : cases) {
        std::string xml = Expand(text);
        int error = -1;
        PXDDOC doc = CreateDocByBin(xml.data(), xml.size(), 0, &error);
        ASSERT_NE(doc, nullptr) << xml;
        PNODE root = GetDocumentElement(doc, &error);
        // Had the inclusion been carried out, the value would be "okLEAKED", which with its
        // terminator takes 9 of the 16 bytes, so the comparison would see it whole.
        char value[16];
        GetElementValue(root, value, sizeof value, &error);
        EXPECT_STREQ(value, "ok");
        DeleteNode(root);
        auto saved = dir / "saved.xml";
        EXPECT_EQ(Save(doc, saved.c_str()), XD_OK);
        DeleteDoc(doc);
        // Looks at the written document as well, since the value of the root covers only its text.
        EXPECT_EQ(testsupport::ReadFile(saved).find("LEAKED"), std::string::npos);
        EXPECT_FALSE(watch.SawAnything()) << xml;
    }
}

}  // namespace
