// Which texts may go into a document: the check runs on every name and
// value the library writes or selects by, so it is fast for ASCII; these
// are the edges around that path.
#include <gtest/gtest.h>

#include <string>

#include "outside/xmlpxd/xml_engine.h"

namespace {

TEST(XmlText, TakesWhatXmlTakesUpToTheEnd)
{
    struct Case {
        const char* name;
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {"nothing", "", true},
        {"printable ASCII and DEL", " azAZ09~!<&>\"'\x7f", true},
        {"tab, line feed, carriage return", "a\tb\nc\rd", true},
        {"another control character", "ab\x01", false},
        {"unit separator", "\x1f", false},
        {"two, three and four bytes", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", true},
        {"the replacement character", "\xef\xbf\xbd", true},
        {"a non-character", "\xef\xbf\xbe", false},
        {"a character cut at the end", "ab\xc3", false},
        {"a four-byte character cut at the end", "\xf0\x9f\x98", false},
        {"a lead byte before ASCII", "\xc3" "a", false},
        {"a lone continuation byte", "a\x80", false},
        {"a control character after a multi-byte one", "\xc3\xa9\x02", false},
        {"ASCII after a multi-byte one", "\xc3\xa9z", true},
    };
    for (const Case& c : cases) EXPECT_EQ(xmlpxd::IsXmlText(c.text.c_str()), c.taken) << c.name;
    EXPECT_FALSE(xmlpxd::IsXmlText(nullptr));
}

}  // namespace
