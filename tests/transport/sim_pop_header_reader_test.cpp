// The simulator's POP header reader: whatever way it takes, it must read a
// header exactly as a full parse does, or the printer's answers and its
// refusals would depend on the headers sent before.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "outside/transport/wire_document.h"
#include "sim/pop_header_reader.h"

namespace {

using sim::Element;
using sim::PopHeaderReader;

std::string Item(const std::string& key, const std::string& visible = "ON", const std::string& checksum = "1A2B")
{
    return "<ulvo:papertype_info id=\"" + key + "\"><ulvo:visible>" + visible + "</ulvo:visible><ulvo:checksum>" +
           checksum + "</ulvo:checksum></ulvo:papertype_info>";
}

std::string Items(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += Item("{MEDIA-" + std::to_string(i) + "}");
    return text;
}

// A header as the host saves the printer's answer, with `list` as its
// list's content.
std::string AnswerHeader(const std::string& list, const std::string& time = "1700000000",
                         const std::string& beforeList = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:answer xmlns:ulvo=\"" + ulvowire::UlvoNamespaceUri() +
           "\" service=\"media\" operation=\"ReceiveData\">\n <ulvo:param_set>\n"
           "  <ulvo:response>OK</ulvo:response>\n  <ulvo:db_format_ver>1.02</ulvo:db_format_ver>\n"
           "  <ulvo:pop-db-time>" +
           time + "</ulvo:pop-db-time>\n  <ulvo:max_medium_num>120</ulvo:max_medium_num>\n" + beforeList +
           "  <ulvo:papertype_info_list>" + list + "</ulvo:papertype_info_list>\n </ulvo:param_set>\n</ulvo:answer>\n";
}

std::string FileHeader(const std::string& list)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" + ulvowire::UlvoNamespaceUri() +
           "\">\n  <ulvo:pop-db-time>5</ulvo:pop-db-time>\n  <ulvo:papertype_info_list>" + list +
           "</ulvo:papertype_info_list>\n</ulvo:param_set>\n";
}

void ExpectSame(const std::vector<Element>& a, const std::vector<Element>& b);

void ExpectSame(const Element& a, const Element& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.value, b.value) << a.name;
    ASSERT_EQ(a.attributes.size(), b.attributes.size()) << a.name;
    for (size_t i = 0; i < a.attributes.size(); ++i) {
        EXPECT_EQ(a.attributes[i].name, b.attributes[i].name);
        EXPECT_EQ(a.attributes[i].value, b.attributes[i].value);
    }
    ExpectSame(a.children, b.children);
}

void ExpectSame(const std::vector<Element>& a, const std::vector<Element>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ExpectSame(a[i], b[i]);
}

void ExpectAsParsed(const std::optional<std::vector<Element>>& read, const std::string& bytes)
{
    const std::optional<std::vector<Element>> parsed = sim::ParsePopHeader(bytes);
    ASSERT_EQ(read.has_value(), parsed.has_value()) << bytes;
    if (parsed) ExpectSame(*read, *parsed);
}

// A restore's headers: the first formatted by the library, then each the
// one before with a media more. All but the first are read without a
// parse, and read as the parse reads them.
TEST(SimPopHeaderReader, HeadersOfARestoreAreReadAsAFullParseReadsThem)
{
    for (const bool asAnswer : {true, false}) {
        SCOPED_TRACE(asAnswer ? "answer" : "file");
        const auto header = [&](const std::string& list) { return asAnswer ? AnswerHeader(list) : FileHeader(list); };
        PopHeaderReader reader;
        const std::string formatted = header("\n    " + Item("{FIRST}") + "\n  ");
        EXPECT_FALSE(reader.ReadLikeLast(formatted));
        ExpectAsParsed(reader.Read(formatted), formatted);
        for (int count = 1; count <= 40; ++count) {
            const std::string bytes = header(Items(count));
            if (count > 1) {
                EXPECT_TRUE(reader.ReadLikeLast(bytes)) << count;
                // Counted alone, the items are the parse's and the rest is
                // the parse's elements but for them.
                const std::vector<Element>* rest = nullptr;
                size_t items = 0;
                ASSERT_TRUE(reader.CountLikeLast(bytes, rest, items));
                EXPECT_EQ(items, static_cast<size_t>(count));
                std::vector<Element> parsed = *sim::ParsePopHeader(bytes);
                for (Element& element : parsed) {
                    if (element.name == "ulvo:papertype_info_list") element.children.clear();
                }
                ExpectSame(*rest, parsed);
            }
            ExpectAsParsed(reader.Read(bytes), bytes);
        }
        // An emptied list too.
        ASSERT_TRUE(reader.ReadLikeLast(header("")));
        ExpectAsParsed(reader.Read(header("")), header(""));
    }
}

// The library keeps the indentation of every item it removed before the
// items it writes: a run of white space that grows with each media added,
// a value of the list only when no item follows.
TEST(SimPopHeaderReader, WhiteSpaceTheLibraryLeavesInTheListIsKept)
{
    const std::string line = "\n      ";
    PopHeaderReader reader;
    std::string spaces;
    for (int count = 1; count <= 20; ++count) {
        spaces += line;
        const std::string bytes = AnswerHeader(spaces + "\n    " + Items(count) + "\n ");
        if (count > 1) {
            EXPECT_TRUE(reader.ReadLikeLast(bytes)) << count;
        }
        ExpectAsParsed(reader.Read(bytes), bytes);
    }
    // White space of any kind and length on either side of the items.
    for (const std::string& bytes :
         {AnswerHeader(spaces + " \t\r\n" + Items(3) + "\n "), AnswerHeader(spaces + Items(3)),
          AnswerHeader("\n" + Items(3) + "\n \t"), AnswerHeader(Items(3) + "\r\n"), AnswerHeader(Items(3))}) {
        EXPECT_TRUE(reader.ReadLikeLast(bytes));
        ExpectAsParsed(reader.Read(bytes), bytes);
    }
    for (const std::string& emptied : {AnswerHeader(spaces + "\n "), AnswerHeader("\t")}) {
        ASSERT_TRUE(reader.Read(AnswerHeader(Items(2))));
        EXPECT_FALSE(reader.ReadLikeLast(emptied));
        ExpectAsParsed(reader.Read(emptied), emptied);
    }
}

// An add's headers: each with a media more, the indentation of one more
// removed item and a time of its own. All but the first are read without a
// parse, and read as the parse reads them; the count alone leaves the time
// the first one's.
TEST(SimPopHeaderReader, HeadersOfAnAddAreReadAsAFullParseReadsThem)
{
    PopHeaderReader reader;
    std::string spaces;
    for (int count = 1; count <= 30; ++count) {
        spaces += "\n      ";
        const std::string bytes = AnswerHeader(spaces + "\n    " + Items(count), std::to_string(1700000000 + count));
        if (count > 1) {
            EXPECT_TRUE(reader.ReadLikeLast(bytes)) << count;
            const std::vector<Element>* rest = nullptr;
            size_t items = 0;
            ASSERT_TRUE(reader.CountLikeLast(bytes, rest, items));
            EXPECT_EQ(items, static_cast<size_t>(count));
        }
        ExpectAsParsed(reader.Read(bytes), bytes);
    }
}

// Times the shortcut leaves to the parser, after a header it took: each
// header read as the parse reads it, and so is the one after it.
TEST(SimPopHeaderReader, TimesUnlikeAPlainValueAreParsed)
{
    const char* times[] = {"", "1 2", " 12", "1&amp;2", "1&#51;", "1&nbsp;2", "1<ulvo:x/>2", "1<!-- c -->2",
                           "1<![CDATA[2]]>", "1]]>2", "1\xC3\xA9", "1\xC3", "1'2", "12</ulvo:pop-db-time><ulvo:pop-db-time>3"};
    for (const char* time : times) {
        SCOPED_TRACE(time);
        PopHeaderReader reader;
        ASSERT_TRUE(reader.Read(AnswerHeader(Items(4), "1")));
        ASSERT_TRUE(reader.ReadLikeLast(AnswerHeader(Items(5), "2")));
        const std::string bytes = AnswerHeader(Items(5), time);
        ExpectAsParsed(reader.Read(bytes), bytes);
        ExpectAsParsed(reader.Read(AnswerHeader(Items(6), "3")), AnswerHeader(Items(6), "3"));
    }
    // A header with the time's name elsewhere keeps its time in the part
    // that must stay the same.
    for (const std::string& beforeList : {std::string("  <ulvo:x a=\"pop-db-time\"/>\n"),
                                          std::string("  <ulvo:x><ulvo:pop-db-time>1</ulvo:pop-db-time></ulvo:x>\n")}) {
        SCOPED_TRACE(beforeList);
        PopHeaderReader reader;
        ASSERT_TRUE(reader.Read(AnswerHeader(Items(4), "1", beforeList)));
        EXPECT_FALSE(reader.ReadLikeLast(AnswerHeader(Items(4), "2", beforeList)));
        ASSERT_TRUE(reader.ReadLikeLast(AnswerHeader(Items(5), "1", beforeList)));
        ExpectAsParsed(reader.Read(AnswerHeader(Items(5), "2", beforeList)), AnswerHeader(Items(5), "2", beforeList));
    }
}

// After a header the shortcut could take, headers it must leave to the
// parser, broken ones among them: each read as the parse reads it.
TEST(SimPopHeaderReader, HeadersUnlikeTheLastAreParsed)
{
    const std::string comment = "<!-- <ulvo:papertype_info_list>" + Item("{X}") + "</ulvo:papertype_info_list> -->";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another time", AnswerHeader(Items(3), "1700000001")},
        {"a reference in a key", AnswerHeader(Items(2) + Item("{A&amp;B}"))},
        {"an undeclared reference", AnswerHeader(Items(2) + Item("{A&nbsp;B}"))},
        {"a character section end", AnswerHeader(Items(2) + Item("{A}", "ON", "]]>"))},
        {"a space in a key", AnswerHeader(Items(2) + Item("{A B}"))},
        {"a tab in a key", AnswerHeader(Items(2) + Item("{A\tB}"))},
        {"an empty key", AnswerHeader(Items(2) + Item(""))},
        {"white space between items", AnswerHeader(Items(2) + "\n" + Item("{A}"))},
        {"an item cut short", AnswerHeader(Items(2) + "<ulvo:papertype_info id=\"{A}\"><ulvo:visible>ON</ulvo:visible>")},
        {"an unclosed item", AnswerHeader(Items(2) + "<ulvo:papertype_info id=\"{A}\">")},
        {"a foreign element", AnswerHeader(Items(2) + "<ulvo:other/>")},
        {"a quote in a key", AnswerHeader(Items(2) + Item("{A\"B}"))},
        {"a non-ASCII key", AnswerHeader(Items(2) + Item("{A\xC3\xA9}"))},
        {"a broken UTF-8 key", AnswerHeader(Items(2) + Item("{A\xC3}"))},
        {"a comment before the list", AnswerHeader(Items(3), "1700000000", comment)},
        {"the file form", FileHeader(Items(3))},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        PopHeaderReader reader;
        const std::string last = AnswerHeader(Items(4));
        ASSERT_TRUE(reader.Read(last));
        ASSERT_TRUE(reader.ReadLikeLast(AnswerHeader(Items(5))));
        ExpectAsParsed(reader.Read(item.bytes), item.bytes);
        // And the header after it, whatever the reader took from it.
        ExpectAsParsed(reader.Read(AnswerHeader(Items(6))), AnswerHeader(Items(6)));
    }
}

// Headers whose list the shortcut cannot tell from their bytes alone are
// never taken as the one to read others like.
TEST(SimPopHeaderReader, ListsHiddenFromAGlanceAreNotTaken)
{
    const std::string comment = "<!-- <ulvo:papertype_info_list></ulvo:papertype_info_list> -->\n";
    const std::string section = "<ulvo:note><![CDATA[<ulvo:papertype_info_list>]]></ulvo:note>\n";
    const std::string instruction = "<?note <ulvo:papertype_info_list>?>\n";
    const std::string otherList = "<ulvo:x><ulvo:papertype_info_list/></ulvo:x>\n";
    const std::string named = "<ulvo:x a=\"papertype_info_list\"/>\n";
    for (const std::string& bytes :
         {AnswerHeader(Items(3), "1", comment), AnswerHeader(Items(3), "1", section),
          AnswerHeader(Items(3), "1", instruction), AnswerHeader(Items(3), "1", otherList),
          AnswerHeader(Items(3), "1", named), AnswerHeader("")}) {
        SCOPED_TRACE(bytes);
        PopHeaderReader reader;
        ExpectAsParsed(reader.Read(bytes), bytes);
        EXPECT_FALSE(reader.ReadLikeLast(bytes));
        const std::vector<Element>* rest = nullptr;
        size_t items = 0;
        EXPECT_FALSE(reader.CountLikeLast(bytes, rest, items));
    }
    // The list's prefix bound to another namespace names other elements.
    const std::string foreign = "<?xml version=\"1.0\"?>\n<ulvo:answer xmlns:ulvo=\"" + ulvowire::UlvoNamespaceUri() +
                                "\"><ulvo:param_set><ulvo:x xmlns:ulvo=\"urn:other\"><ulvo:papertype_info_list>" +
                                Items(2) + "</ulvo:papertype_info_list></ulvo:x></ulvo:param_set></ulvo:answer>";
    PopHeaderReader reader;
    ExpectAsParsed(reader.Read(foreign), foreign);
    EXPECT_FALSE(reader.ReadLikeLast(foreign));
}

}  // namespace
