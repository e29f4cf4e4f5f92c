// The program's object binding of the XML library over the real library:
// element search, value access, the update list, the connection-id store
// and the convert-media file, each written file read back by python3's
// parser or xmllint; and the refusal of a missing library or function.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/xml_access/xmlpxd_lib.h"
#include "tests/support/test_support.h"
#include "tests/xml_access/xml_access_oracle.h"

namespace {

using xmlaccesstest::PythonTree;

// The same record type serves two roles, element names here and values in SomeValues. Both are
// filled by position, so their order must follow the fields of the struct.
PrinterConnectIdText ElementNames()
{
    return {"updata_time", "serial_number", "mac_address", "model_name", "port_name", "port_type",
            "nic_index", "location_id", "support_roll_input_bin", "support_type", "support_asf_input_bin"};
}

// The model name holds an ampersand, angle brackets and non-ASCII letters, so a write that fails
// to escape or encode them shows up when another parser reads the file.
PrinterConnectIdText SomeValues()
{
    return {"1700000000", "X5Y6000123", "00:26:AB:01:02:03", "Model & <Wide> 東京", "192.168.0.20",
            "1", "0", "3", "true", "185", "false"};
}

// Turns a record into a list so that two records can be compared and printed. A field left out
// here would go unchecked in the round trip.
std::vector<std::string> Fields(const PrinterConnectIdText& r)
{
    return {r.updata_time, r.serial_number, r.mac_address, r.model_name, r.port_name, r.port_type,
            r.nic_index, r.location_id, r.support_roll_input_bin, r.support_type, r.support_asf_input_bin};
}

class XmlpxdLibTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so the tests of this fixture run only with a
    // loaded library.
    void SetUp() override { ASSERT_EQ(lib.Load(), CXmlpxdLib::kOk); }

    std::filesystem::path Write(const std::string& name, const std::string& text)
    {
        auto file = dir / name;
        testsupport::WriteFile(file, text);
        return file;
    }
    // The fatal check ends only this helper, not the calling test, which goes on after a failed
    // open. Opening again replaces the document that `lib` works on.
    void Open(const std::string& text) { ASSERT_EQ(lib.OpenFile(Write("open.xml", text).string()), 0u); }

    // The "id" attributes of the elements, released afterwards.
    std::vector<std::string> Ids(std::vector<PNODE>& nodes)
    {
        std::vector<std::string> ids;
        for (PNODE node : nodes) {
            // A new string for each node, because GetAttribute leaves its output alone on failure;
            // a shared one would repeat the id of the node before.
            std::string id;
            lib.GetAttribute(node, "id", id);
            ids.push_back(id);
            // This releases the handle, not the element: a later search finds the same elements
            // again.
            lib.DeleteNode(node);
        }
        // The pointers are released by now, so the list is emptied to keep them from being used
        // again.
        nodes.clear();
        return ids;
    }

    // Declared before `lib`, so the library object is destroyed first and the folder outlasts it.
    testsupport::TempDir dir;
    CXmlpxdLib lib;
};

TEST_F(XmlpxdLibTest, BindsEveryFunctionOfTheLibraryBesideTheProgramOnce)
{
    EXPECT_TRUE(lib.IsBound());
    // The bound function is kept as a pointer, so comparing it before and after the second Load
    // shows whether the binding was replaced.
    auto* bound = lib.CreateDocByFile;
    EXPECT_EQ(lib.Load(), 0u);  // a second load keeps what is bound
    EXPECT_EQ(lib.CreateDocByFile, bound);
}

// Every operation of an object whose library is missing or incomplete.
TEST(XmlpxdLibRefusal, AnIncompleteLibraryAnswersEveryOperationWithNotBound)
{
    testsupport::TempDir dir;
    const auto file = dir / "out.xml";
    struct Case {
        std::filesystem::path library;
        uint32_t load;
    };
    // A library that lacks a function still loads with kOk; only IsBound and the later kNotBound
    // answers reveal it. A caller that looks at the result of Load alone would miss this.
    const Case cases[] = {
        {testsupport::BinaryFolder() / "libqunbclxmlpxd_absent.so", CXmlpxdLib::kLibraryMissing},
        {xmlaccesstest::StubLacking("AppendChild"), CXmlpxdLib::kOk},
        {xmlaccesstest::StubLacking("GetElementText"), CXmlpxdLib::kOk},  // bound though never called
    };
    const PrinterConnectIdText names = ElementNames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library.filename().string());
        // Must stand before the Load below, which is to pick up the replaced file. Being declared
        // earlier, it also outlives `lib`.
        xmlaccesstest::ScopedXmlLibrary library(c.library);
        CXmlpxdLib lib;
        EXPECT_EQ(lib.Load(), c.load);
        EXPECT_FALSE(lib.IsBound());
        std::vector<PNODE> nodes;
        // Filled beforehand so that a write to the output by a refused call would be noticed.
        std::string text = "unchanged";
        PNODE root = nullptr;
        std::map<int, PrinterConnectIdText> connectIds;
        // A braced list is evaluated from left to right, so the index printed on failure names the
        // call: 0 is OpenFile and 12 is AddConvertMedia.
        const uint32_t results[] = {
            lib.OpenFile(file.string()),
            lib.OpenBinary("<a/>", 4),
            lib.GetRootElement(root),
            lib.FindElements(nullptr, "a", nodes),
            lib.SelectElements(nullptr, "a", nodes),
            lib.GetAttribute(nullptr, "a", text),
            lib.GetChildValue(nullptr, "a", nullptr, nullptr, &text, 260),
            lib.SetChildValue(nullptr, "a", nullptr, nullptr, "v"),
            lib.ReadConnectIdItems(&names, connectIds),
            lib.WriteConnectIdInfo(file.c_str(), &names, &names),
            lib.UpdateConnectIdItem(&names, &names),
            lib.WriteConvertMediaInfo(file.c_str(), "id", "v"),
            lib.AddConvertMedia(file.c_str(), "id", "v"),
        };
        for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], CXmlpxdLib::kNotBound) << i;
        std::map<int, UpdateDataItem> updates;
        EXPECT_EQ(lib.ReadUpdateDataItems(updates), 0u);  // answers 0 whatever happens
        EXPECT_TRUE(updates.empty());
        EXPECT_TRUE(nodes.empty());
        EXPECT_EQ(text, "unchanged");
        // Three of the calls were given this path to write to, and none of them may leave a file
        // behind.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// Names are compared as written, prefix included and case ignored, without looking at the
// namespace. That is why ulvo and ULVO match although they are bound to different URIs, and the
// element without a prefix does not.
TEST_F(XmlpxdLibTest, FindsElementsByNameWithoutCaseAndNotInsideAMatch)
{
    const std::string text = R"(<cmd xmlns:ulvo="urn:a" xmlns:ULVO="urn:b">
  <ulvo:Contents id="1">
    <ulvo:param_set id="p1"/>
    <ulvo:contents id="nested"/>
  </ulvo:Contents>
  <other><deeper><ULVO:CONTENTS id="2"/></deeper></other>
  <ulvo:contents id="3"><x/></ulvo:contents>
  <contents id="no prefix"/>
</cmd>)";
    Open(text);
    std::vector<PNODE> found;
    // A null start element means the search covers the whole document. The matches come in
    // document order at any depth, and "nested" is left out because it lies inside match 1.
    ASSERT_EQ(lib.FindElements(nullptr, "ulvo:contents", found), 0u);
    std::vector<std::string> ids = Ids(found);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));

    // The same selection in XPath, answered by xmllint.
    const std::string lower = "translate(name(),'ABCDEFGHIJKLMNOPQRSTUVWXYZ','abcdefghijklmnopqrstuvwxyz')";
    // translate lowers the letters because XPath 1.0 has no function for it, and the ancestor
    // condition drops matches inside a match.
    const std::string expression =
        "//*[" + lower + "='ulvo:contents' and not(ancestor::*[" + lower + "='ulvo:contents'])]";
    auto file = dir / "open.xml";
    ASSERT_EQ(xmltest::XmllintCount(file, expression), 3);
    // XPath counts positions from 1 and the vector from 0, hence the `i + 1`.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(xmltest::Xmllint(file, "string((" + expression + ")[" + std::to_string(i + 1) + "]/@id)"), ids[i]);

    // Below a match, from that element.
    ASSERT_EQ(lib.FindElements(nullptr, "ulvo:contents", found), 0u);
    std::vector<PNODE> nested;
    // The start element itself is not a result: searching from match 1 by its own name gives only
    // the element inside it.
    EXPECT_EQ(lib.FindElements(found[0], "ULVO:Contents", nested), 0u);
    EXPECT_EQ(Ids(nested), (std::vector<std::string>{"nested"}));
    // Called only to release the nodes and empty the list; the ids are not needed.
    Ids(found);

    // The null entry is a marker. It survives a failed search and is gone after a successful one,
    // so SelectElements replaces the list on success.
    std::vector<PNODE> kept{nullptr};
    // The whole name has to match, so "param" does not find the param_set element.
    EXPECT_EQ(lib.SelectElements(nullptr, "param", kept), CXmlpxdLib::kNotFound);
    EXPECT_EQ(kept.size(), 1u);  // untouched on failure
    EXPECT_EQ(lib.SelectElements(nullptr, "ULVO:PARAM_SET", kept), 0u);
    EXPECT_EQ(Ids(kept), (std::vector<std::string>{"p1"}));
    EXPECT_EQ(lib.FindElements(nullptr, nullptr, found), CXmlpxdLib::kBadParameter);
}

// Unlike element names, attribute names are matched with their case, so "a" and "A" are two
// attributes.
TEST_F(XmlpxdLibTest, ReadsAnAttributeByItsExactName)
{
    Open(R"(<r><e a="x" A="y" empty=""/><bare/></r>)");
    std::vector<PNODE> e;
    std::vector<PNODE> bare;
    ASSERT_EQ(lib.FindElements(nullptr, "e", e), 0u);
    ASSERT_EQ(lib.FindElements(nullptr, "bare", bare), 0u);
    struct Case {
        PNODE element;
        const char* name;
        uint32_t result;
        std::string value;
    };
    // An attribute with an empty value is answered like an absent one, with kNotFound and the
    // output unchanged, so a caller cannot tell the two apart.
    const Case cases[] = {
        {e[0], "a", 0, "x"},
        {e[0], "A", 0, "y"},
        {e[0], "empty", CXmlpxdLib::kNotFound, "before"},
        {e[0], "b", CXmlpxdLib::kNotFound, "before"},
        {bare[0], "a", CXmlpxdLib::kNotFound, "before"},
        {e[0], nullptr, CXmlpxdLib::kBadParameter, "before"},
    };
    for (const auto& c : cases) {
        std::string value = "before";
        EXPECT_EQ(lib.GetAttribute(c.element, c.name, value), c.result) << (c.name ? c.name : "null");
        EXPECT_EQ(value, c.value);
    }
    // Released only here because several cases share the same handle.
    lib.DeleteNode(e[0]);
    lib.DeleteNode(bare[0]);
}

// The size counts UTF-16 units including the terminator, and text that does not fit is refused
// whole, not cut short.
TEST_F(XmlpxdLibTest, ReadsAChildValueIntoTheCallersBuffer)
{
    const std::string astral = "\xF0\x9F\x98\x80";  // two UTF-16 units
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    // The texts are built right at the limits: one that just fits and one that is a unit or a
    // character too long.
    Open("<root><group><item kind=\"one\">first</item></group><item kind=\"two\">second &amp; more</item>"
         "<c127>" + std::string(127, 'a') + "</c127><c128>" + std::string(128, 'b') + "</c128>"
         "<astral63>" + repeat(astral, 63) + "</astral63><astral64>" + repeat(astral, 64) + "</astral64>"
         "<c259>" + std::string(259, 'c') + "</c259><c260>" + std::string(260, 'd') + "</c260></root>");
    struct Case {
        const char* name;
        const char* attributeName;
        const char* attributeValue;
        size_t size;
        uint32_t result;
        std::string value;
    };
    const std::string before = "before";
    // With size 128, 127 letters fit and 128 do not. 63 astral characters take 126 units and fit,
    // though they are 252 bytes in UTF-8; 64 take 128 units and do not. With size 4096 the limit
    // lies at 259 units, so a larger size does not help.
    const Case cases[] = {
        {"item", nullptr, nullptr, 260, 0, "first"},
        {"ITEM", "kind", "two", 260, 0, "second & more"},
        {"item", "kind", nullptr, 260, 0, "first"},  // no value: no filter
        {"item", "kind", "three", 260, CXmlpxdLib::kNotFound, before},
        {"item", "other", "one", 260, CXmlpxdLib::kNotFound, before},
        {"none", nullptr, nullptr, 260, CXmlpxdLib::kNotFound, before},
        {"c127", nullptr, nullptr, 128, 0, std::string(127, 'a')},
        {"c128", nullptr, nullptr, 128, CXmlpxdLib::kValueNotTaken, before},
        {"astral63", nullptr, nullptr, 128, 0, repeat(astral, 63)},
        {"astral64", nullptr, nullptr, 128, CXmlpxdLib::kValueNotTaken, before},
        {"c259", nullptr, nullptr, 4096, 0, std::string(259, 'c')},
        {"c260", nullptr, nullptr, 4096, CXmlpxdLib::kValueNotTaken, before},  // beyond the read buffer
    };
    for (const auto& c : cases) {
        // Set anew for each case, so the text of an earlier success cannot pass for an untouched
        // output.
        std::string value = before;
        EXPECT_EQ(lib.GetChildValue(nullptr, c.name, c.attributeName, c.attributeValue, &value, c.size), c.result)
            << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    // A null output is refused even though the element exists.
    EXPECT_EQ(lib.GetChildValue(nullptr, "item", nullptr, nullptr, nullptr, 260), CXmlpxdLib::kBadParameter);
}

TEST_F(XmlpxdLibTest, SetsAChildValueThatSaveWritesOut)
{
    Open(R"(<root><item kind="one">first</item><item kind="two">second</item></root>)");
    // The value is given as plain text; the markup characters are escaped when the document is
    // saved.
    EXPECT_EQ(lib.SetChildValue(nullptr, "item", "kind", "two", "new <&> value"), 0u);
    EXPECT_EQ(lib.SetChildValue(nullptr, "item", "kind", "three", "x"), CXmlpxdLib::kNotFound);
    // The control character 0x07 is not allowed in XML 1.0, so the value is refused before it can
    // make the saved file unreadable.
    EXPECT_EQ(lib.SetChildValue(nullptr, "item", nullptr, nullptr, "bell\x07"), CXmlpxdLib::kValueNotTaken);
    EXPECT_EQ(lib.SetChildValue(nullptr, "item", nullptr, nullptr, nullptr), CXmlpxdLib::kBadParameter);
    auto file = dir / "saved.xml";
    ASSERT_EQ(lib.Save(lib.GetDocument(), file.c_str()), 0);
    // The first item still reads "first", so neither the refused value nor the null one reached
    // the document.
    EXPECT_EQ(PythonTree(file), "root\n  item [kind=one] = first\n  item [kind=two] = new <&> value\n");
}

// Entries are found at any depth and with any case of their name, and are numbered from 0 in
// document order.
TEST_F(XmlpxdLibTest, ReadsTheUpdateListInDocumentOrder)
{
    // The second entry is inside a group, is spelled with capitals and has no url. The third holds
    // its model one level deeper, so the fields too are looked up below the entry and not only
    // among its direct children.
    Open(R"(<update_list>
  <update_data_item><model>MODEL-A</model><url>https://example.test/a.am1x</url><size>100</size>
    <file_type>1</file_type><version>1.0.0</version><history>first</history></update_data_item>
  <group><Update_Data_Item><model>MODEL-B</model><size>200</size><file_type>1</file_type>
    <version>1.2.0</version><history/></Update_Data_Item></group>
  <update_data_item><info><model>MODEL-C</model></info><url>https://example.test/c.am1x</url><size>300</size>
    <file_type>2</file_type><version>2.0.1</version><history>third</history></update_data_item>
</update_list>)");
    std::map<int, UpdateDataItem> items;
    ASSERT_EQ(lib.ReadUpdateDataItems(items), 0u);
    ASSERT_EQ(items.size(), 3u);
    // Lists the fields in a fixed order so that one comparison covers an entry.
    auto fields = [](const UpdateDataItem& i) {
        return std::vector<std::string>{i.model, i.url, i.size, i.file_type, i.version, i.history};
    };
    EXPECT_EQ(fields(items[0]), (std::vector<std::string>{"MODEL-A", "https://example.test/a.am1x", "100", "1",
                                                          "1.0.0", "first"}));
    // An entry without url has none: it never borrows the one before it.
    EXPECT_EQ(fields(items[1]), (std::vector<std::string>{"MODEL-B", "", "200", "1", "1.2.0", ""}));
    EXPECT_EQ(fields(items[2]), (std::vector<std::string>{"MODEL-C", "https://example.test/c.am1x", "300", "2",
                                                          "2.0.1", "third"}));

    Open("<update_list/>");
    // Emptied first, so that the check below speaks of the second document and not of the three
    // entries read before. A list without entries is a success here, not kNotFound.
    items.clear();
    EXPECT_EQ(lib.ReadUpdateDataItems(items), 0u);
    EXPECT_TRUE(items.empty());
}

TEST_F(XmlpxdLibTest, WritesTheConnectionIdStoreThatOutsideParsersRead)
{
    const PrinterConnectIdText names = ElementNames();
    const PrinterConnectIdText values = SomeValues();
    auto file = dir / "printer-connect-id.xml";
    // The content put there first shows that the store replaces an existing file and does not add
    // to it.
    testsupport::WriteFile(file, "old content");
    ASSERT_EQ(lib.WriteConnectIdInfo(file.c_str(), &names, &values), 0u);
    EXPECT_EQ(PythonTree(file),
              "printer_connect_id_info [value=1.0.0]\n"
              "  printer_connect_id_items\n"
              "    updata_time = 1700000000\n"
              "    serial_number = X5Y6000123\n"
              "    mac_address = 00:26:AB:01:02:03\n"
              "    model_name = Model & <Wide> 東京\n"
              "    port_name = 192.168.0.20\n"
              "    port_type = 1\n"
              "    nic_index = 0\n"
              "    location_id = 3\n"
              "    support_roll_input_bin = true\n"
              "    support_type = 185\n"
              "    support_asf_input_bin = false\n");
    // A second parser reads the value by its full path, which also fixes the nesting of the
    // elements.
    EXPECT_EQ(xmltest::Xmllint(file, "string(/printer_connect_id_info/printer_connect_id_items/model_name)"),
              values.model_name);

    // Read back, also by a second object.
    CXmlpxdLib reader;
    ASSERT_EQ(reader.Load(), 0u);
    ASSERT_EQ(reader.OpenFile(file.string()), 0u);
    std::map<int, PrinterConnectIdText> read;
    ASSERT_EQ(reader.ReadConnectIdItems(&names, read), 0u);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(Fields(read[0]), Fields(values));

    EXPECT_EQ(lib.WriteConnectIdInfo(nullptr, &names, &values), CXmlpxdLib::kBadParameter);
    EXPECT_EQ(lib.WriteConnectIdInfo(file.c_str(), nullptr, &values), CXmlpxdLib::kBadParameter);
    PrinterConnectIdText badNames = names;
    // An empty element name makes the write fail, and since the file must not exist afterwards,
    // nothing is left half written. For reading, an empty name just skips the field.
    badNames.nic_index.clear();
    auto other = dir / "other.xml";
    EXPECT_EQ(lib.WriteConnectIdInfo(other.c_str(), &badNames, &values), CXmlpxdLib::kFailed);
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(XmlpxdLibTest, ReadsEveryConnectionEntryReusingOneRecord)
{
    // The second entry has no mac_address, which shows what a field holds when its element is
    // absent.
    Open(R"(<printer_connect_id_info value="1.0.0">
  <printer_connect_id_items><updata_time>1</updata_time><serial_number>S1</serial_number>
    <mac_address>M1</mac_address><model_name>first</model_name></printer_connect_id_items>
  <printer_connect_id_items><updata_time>2</updata_time><serial_number>S2</serial_number>
    <model_name>second</model_name></printer_connect_id_items>
</printer_connect_id_info>)");
    PrinterConnectIdText names = ElementNames();
    // With an empty name the field is not looked up, so model_name stays empty although both
    // entries have one.
    names.model_name.clear();  // not asked for
    std::map<int, PrinterConnectIdText> read;
    ASSERT_EQ(lib.ReadConnectIdItems(&names, read), 0u);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].serial_number, "S1");
    EXPECT_EQ(read[1].updata_time, "2");
    EXPECT_EQ(read[1].mac_address, "M1");  // missing in the second entry: the first's stays
    EXPECT_EQ(read[1].model_name, "");

    EXPECT_EQ(lib.ReadConnectIdItems(nullptr, read), CXmlpxdLib::kBadParameter);
    Open("<printer_connect_id_info/>");
    // Without entries the answer is kNotFound, whereas ReadUpdateDataItems answers 0 for an empty
    // list.
    EXPECT_EQ(lib.ReadConnectIdItems(&names, read), CXmlpxdLib::kNotFound);
}

// The update changes the document in memory only; the file changes when Save is called. Fields
// with an empty value are skipped, so a value cannot be cleared this way.
TEST_F(XmlpxdLibTest, UpdatesTheNamedChildrenOfEveryEntry)
{
    const PrinterConnectIdText names = ElementNames();
    const PrinterConnectIdText values = SomeValues();
    auto file = dir / "printer-connect-id.xml";
    ASSERT_EQ(lib.WriteConnectIdInfo(file.c_str(), &names, &values), 0u);
    // Kept to show that the update by itself does not touch the file.
    const std::string before = testsupport::ReadFile(file);
    ASSERT_EQ(lib.OpenFile(file.string()), 0u);

    // The fields not set here are empty, so only updata_time is written.
    PrinterConnectIdText update;
    update.updata_time = "1800000000";
    update.port_name = "";  // no value: left alone
    ASSERT_EQ(lib.UpdateConnectIdItem(&names, &update), 0u);
    EXPECT_EQ(testsupport::ReadFile(file), before);  // nothing saved yet
    ASSERT_EQ(lib.Save(lib.GetDocument(), file.c_str()), 0);
    EXPECT_EQ(xmltest::Xmllint(file, "string(//updata_time)"), "1800000000");
    EXPECT_EQ(xmltest::Xmllint(file, "string(//port_name)"), "192.168.0.20");

    // This entry has an element for updata_time but none for serial_number, so an update that
    // gives both cannot be carried out in full and is answered with kNotFound. No element is added
    // for the missing name.
    Open("<printer_connect_id_info><printer_connect_id_items><updata_time>1</updata_time>"
         "</printer_connect_id_items></printer_connect_id_info>");
    update.serial_number = "S9";  // its element is missing
    EXPECT_EQ(lib.UpdateConnectIdItem(&names, &update), CXmlpxdLib::kNotFound);
    EXPECT_EQ(lib.UpdateConnectIdItem(nullptr, &update), CXmlpxdLib::kBadParameter);
    Open("<printer_connect_id_info/>");
    // Here there is no entry at all, which gives the same answer as a missing child.
    EXPECT_EQ(lib.UpdateConnectIdItem(&names, &update), CXmlpxdLib::kNotFound);
}

TEST_F(XmlpxdLibTest, WritesAndExtendsTheConvertMediaFile)
{
    auto file = dir / "convert-media-info.xml";
    // Creates a whole new document with one entry, and needs none to be open.
    ASSERT_EQ(lib.WriteConvertMediaInfo(file.c_str(), "custom-media-type-oxlen-1", "first"), 0u);
    EXPECT_EQ(PythonTree(file), "convert_media_info [value=1.0.0]\n"
                                "  convert_media_items\n"
                                "    convert_media [id=custom-media-type-oxlen-1] = first\n");

    // AddConvertMedia works on the open document and then saves it to the given path, so the file
    // has to be opened first.
    ASSERT_EQ(lib.OpenFile(file.string()), 0u);
    // The id is already listed, so its text is replaced; the id in the next call is new and gets
    // an entry of its own at the end.
    ASSERT_EQ(lib.AddConvertMedia(file.c_str(), "custom-media-type-oxlen-1", "changed"), 0u);
    // Quotes, an ampersand and angle brackets in the id must be escaped in the attribute, and must
    // not upset the search for an existing entry.
    ASSERT_EQ(lib.AddConvertMedia(file.c_str(), "id with \"quotes\" & <marks>", "second"), 0u);
    EXPECT_EQ(PythonTree(file), "convert_media_info [value=1.0.0]\n"
                                "  convert_media_items\n"
                                "    convert_media [id=custom-media-type-oxlen-1] = changed\n"
                                "    convert_media [id=id with \"quotes\" & <marks>] = second\n");
    // Just one entry for the id shows that the second call changed it and did not add a duplicate.
    EXPECT_EQ(xmltest::XmllintCount(file, "//convert_media[@id='custom-media-type-oxlen-1']"), 1);

    Open("<convert_media_info value=\"1.0.0\"><other/></convert_media_info>");
    auto unchanged = dir / "unchanged.xml";
    ASSERT_EQ(lib.AddConvertMedia(unchanged.c_str(), "id", "v"), 0u);  // no list: saved as it is
    EXPECT_EQ(PythonTree(unchanged), "convert_media_info [value=1.0.0]\n  other = \n");

    EXPECT_EQ(lib.WriteConvertMediaInfo(file.c_str(), nullptr, "v"), CXmlpxdLib::kBadParameter);
    EXPECT_EQ(lib.AddConvertMedia(file.c_str(), "id", nullptr), CXmlpxdLib::kBadParameter);
    // Loaded but without a document, this object answers kFailed, not kNotBound, so the two states
    // can be told apart.
    CXmlpxdLib empty;
    ASSERT_EQ(empty.Load(), 0u);
    EXPECT_EQ(empty.AddConvertMedia(file.c_str(), "id", "v"), CXmlpxdLib::kFailed);  // no document open
}

TEST_F(XmlpxdLibTest, OpensDocumentsFromMemoryAndRefusesWhatDoesNotParse)
{
    // The searched element sits below a prefix written in other letters, and the name is looked up
    // from the root without naming the levels between.
    const std::string capability = R"(<cmd xmlns:ulvo="urn:cmd"><ulvo:contents><ULVO:PARAM_SET xmlns:ULVO="urn:cmd">
<ulvo:print_purpose>photo,cad</ulvo:print_purpose></ULVO:PARAM_SET></ulvo:contents></cmd>)";
    ASSERT_EQ(lib.OpenBinary(capability.data(), capability.size()), 0u);
    std::string value;
    EXPECT_EQ(lib.GetChildValue(nullptr, "ulvo:print_purpose", nullptr, nullptr, &value, 128), 0u);
    EXPECT_EQ(value, "photo,cad");

    // These two texts are well-formed but carry a DOCTYPE, one with an internal entity and one
    // with an external file, and they are refused all the same. The other two fail as XML: an
    // element left open and an empty text.
    const std::string entities = R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY e "x">]><r>&e;</r>)";
    const std::string external = R"(<?xml version="1.0"?><!DOCTYPE r SYSTEM "file:///etc/passwd"><r/>)";
    // The same text goes through memory and through a file, because both ways in must refuse it
    // alike.
    for (const std::string& text : {entities, external, std::string("<open>"), std::string()}) {
        EXPECT_EQ(lib.OpenBinary(text.data(), text.size()), CXmlpxdLib::kFailed) << text;
        EXPECT_EQ(lib.OpenFile(Write("bad.xml", text).string()), CXmlpxdLib::kFailed) << text;
        // A failed open does not fall back to the document opened before, so callers must not go
        // on using nodes or values from it.
        PNODE root = nullptr;
        EXPECT_EQ(lib.GetRootElement(root), CXmlpxdLib::kNotFound);  // the old document is gone
    }
    // A file that does not exist gives the same code as one that does not parse.
    EXPECT_EQ(lib.OpenFile((dir / "missing.xml").string()), CXmlpxdLib::kFailed);
}

}  // namespace
