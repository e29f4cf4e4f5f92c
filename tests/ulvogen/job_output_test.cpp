// Job documents from templates and the placement of raster data: layouts,
// chunk sizes and continue flags, the EndJob size, overrides, suppression,
// byte-order marks and line ends. Raster bytes come from a prepared file so
// that every byte of the job is known.

#include "src/ulvogen/job_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks single template line edits on plain strings, then whole jobs made by the generator in a
// temporary folder. For the layout tests the fixture writes templates and a raster file, Config
// names them, Run generates the job and reads it back, and Expected builds the same job from a
// list of chunk sizes. Templates and raster must be in the folder before Run. Expected takes its
// raster from data_, so a test that rewrites raster.bin must change data_ with it.
const ulvogen::GenDiagnostics& QuietDiagnostics()
{
    // Both statics are built on the first call, and the stream must come first because the
    // diagnostics object is made from it. Both of its outputs go to the same sink, which keeps
    // messages out of the test log.
    static FILE* sink = std::fopen("/dev/null", "w");
    static const ulvogen::GenDiagnostics diag{sink, sink};
    return diag;
}

TEST(TemplateLineTest, OverridesAndSizes)
{
    // Serves as override value and as expected result: the whole line, its two leading blanks
    // included, turns into the bare marker.
    const std::string suppress = ulvogen::kSuppressionMarker;
    const struct {
        const char* name;
        std::string line, key, value, expected;
    } cases[] = {
        {"element value", "<u:key>old</u:key>", "key", "new", "<u:key>new</u:key>"},
        {"empty element", "<u:key></u:key>", "key", "<![CDATA[x]]>", "<u:key><![CDATA[x]]></u:key>"},
        {"name attribute beginning with the key", "<p name=\"keyword\">1</p>", "key", "2", "<p name=\"keyword\">2</p>"},
        {"longer element name", "<u:keyword>1</u:keyword>", "key", "2", "<u:keyword>1</u:keyword>"},
        {"key only in the text", "<u:other>key</u:other>", "key", "2", "<u:other>key</u:other>"},
        {"suppression", "  <u:key>1</u:key>", "key", suppress, suppress},
        {"same value", "<u:key>1</u:key>", "key", "1", "<u:key>1</u:key>"},
    };
    for (const auto& c : cases) {
        // The override edits the line in place, so each case works on a copy of its const text.
        std::string line = c.line;
        ulvogen::ApplyOverride(line, {c.key, c.value}, QuietDiagnostics());
        EXPECT_EQ(line, c.expected) << c.name;
    }

    std::string size = "<d:datasize>0</d:datasize>";
    // 4294967296 is 2^32, one more than 32 bits can hold. A size cut to 32 bits would come out as
    // 0, the value already in the line.
    ulvogen::replaceCorrectSize(size, 4294967296ull, QuietDiagnostics());
    EXPECT_EQ(size, "<d:datasize>4294967296</d:datasize>");
    // An empty value is not found by the split, so the line stays.
    std::string empty = "<d:datasize></d:datasize>";
    ulvogen::replaceCorrectSize(empty, 5, QuietDiagnostics());
    EXPECT_EQ(empty, "<d:datasize></d:datasize>");
    std::string flag = "<d:continue>OFF</d:continue>";
    ulvogen::replaceCorrectContinueFlug(flag, true, QuietDiagnostics());
    EXPECT_EQ(flag, "<d:continue>ON</d:continue>");
}

class JobLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteTemplates("");
        // The pattern repeats every 23 bytes, which divides neither 1000 nor 1250, so chunks start
        // on different letters: offset 0 on A, 1000 on L, 2000 on W. A chunk repeated or taken
        // from the wrong offset therefore shows.
        for (int i = 0; i < 2500; ++i) data_.push_back(static_cast<char>('A' + i % 23));
        ulvogen_test::WriteText(dir_ / "raster.bin", data_);
    }

    // Templates whose documents are easy to predict; `prefix` goes before
    // every template (a byte-order mark, say).
    void WriteTemplates(const std::string& prefix, const std::string& lineEnd = "\n")
    {
        const auto write = [&](const char* name, std::vector<std::string> lines) {
            std::string text = prefix;
            for (const auto& line : lines) text += line + lineEnd;
            ulvogen_test::WriteText(dir_ / name, text);
        };
        // The bare marker must vanish, while the same word after a blank is ordinary text and
        // stays. The last two elements are there for the overrides that Config adds: one is
        // suppressed, the other gets the value 2.
        write("sj.xml", {"S", "ULVOGEN_SUPPRESSION", " ULVOGEN_SUPPRESSION", "<u:drop>1</u:drop>", "<u:keep>1</u:keep>"});
        write("sjc.xml", {"J"});
        write("sc.xml", {"C"});
        write("vc.xml", {"V"});
        // The 0 and OFF are replaced for each chunk, so this one template serves every SendData
        // document of a job.
        write("sd.xml", {"<d:datasize>0</d:datasize>", "<d:continue>OFF</d:continue>"});
        write("ej.xml", {"E", "<d:datasize>0</d:datasize>"});
    }

    std::string Config(const std::string& split, bool vendor = false, const std::string& ulvo = {})
    {
        std::string text = "[Global]\nOutFilePath=\"out.prn\"\n";
        // An empty split leaves the setting out, which differs from "0": without it the raster
        // goes into the job with no SendData document, with "0" it goes out as a single chunk.
        if (!split.empty()) text += "SplitDataSize=" + split + "\n";
        text += "SendDataFile=\"" + (dir_ / "raster.bin").string() + "\"\n[ULVO]\n";
        const auto path = [&](const char* name) { return "\"" + (dir_ / name).string() + "\"\n"; };
        text += "StartJobXmlFile=" + path("sj.xml") + "SetJobConfigurationXmlFile=" + path("sjc.xml") +
                "SetConfigurationXmlFile=" + path("sc.xml") + "SendDataXmlFile=" + path("sd.xml") +
                "EndJobXmlFile=" + path("ej.xml");
        if (vendor) text += "VendorCmdXmlFile=" + path("vc.xml");
        return text + "drop=\"ULVOGEN_SUPPRESSION\"\nkeep=\"2\"\n" + ulvo;
    }

    // OutFilePath is relative, and the job is looked for beside job.cfg. The exit code is checked
    // with EXPECT because gtest's ASSERT macros need a void function, so the output is read even
    // after a failed run.
    std::string Run(const std::string& config)
    {
        ulvogen_test::WriteText(dir_ / "job.cfg", config);
        const auto run = ulvogen_test::RunGenerator(dir_ / "job.cfg");
        EXPECT_EQ(run.code, 0) << run.err;
        return ulvogen_test::ReadText(dir_ / "out.prn");
    }

    // Matches the two lines of sd.xml joined without line ends, as they stand in the job.
    static std::string SendData(size_t size, bool more)
    {
        return "<d:datasize>" + std::to_string(size) + "</d:datasize><d:continue>" + (more ? "ON" : "OFF") +
               "</d:continue>";
    }

    // The job as the format defines it: EndJob's size counts every byte
    // before its size line.
    std::string Expected(const std::vector<size_t>& chunks, bool raw, bool vendor = false) const
    {
        // The exact marker line and the "drop" element are left out.
        std::string job = "S ULVOGEN_SUPPRESSION<u:keep>2</u:keep>JC";
        if (vendor) job += "V";
        size_t offset = 0;
        if (raw) job += data_;
        for (size_t i = 0; i < chunks.size(); ++i) {
            // Only the last chunk says OFF: {1000, 1000, 500} gives ON, ON, OFF. With a single
            // chunk of 0 and empty data, substr(0, 0) is valid and adds nothing.
            job += SendData(chunks[i], i + 1 < chunks.size()) + data_.substr(offset, chunks[i]);
            offset += chunks[i];
        }
        job += "E";
        // The size is taken after "E" has been added and before the size line is. With no raster
        // and no vendor document that is 42 bytes; the raw layout with 2500 raster bytes gives
        // 2542.
        return job + "<d:datasize>" + std::to_string(job.size()) + "</d:datasize>";
    }

    testsupport::TempDir dir_;
    testsupport::TempDir temp_;
    // Must be declared after temp_, whose path it takes. Members are destroyed in reverse order,
    // so this one also ends before the folder it points to.
    testsupport::ScopedEnv tmpdir_{"TMPDIR", temp_.Path().string()};
    std::string data_;
};

TEST_F(JobLayoutTest, ChunksSizesAndContinueFlags)
{
    const struct {
        const char* split;
        std::vector<size_t> chunks;
        bool raw;
    } cases[] = {
        {"1000", {1000, 1000, 500}, false},
        {"1250", {1250, 1250}, false},  // the last chunk says OFF, and no empty chunk follows
        {"2500", {2500}, false},
        {"4096", {2500}, false},
        {"0", {2500}, false},
        {"", {}, true},  // raster bytes count in EndJob's size too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(Config(c.split)), Expected(c.chunks, c.raw)) << "SplitDataSize " << c.split;
    }
    // TMPDIR points at this folder, so a temporary file left by one of the six jobs above would
    // show here.
    EXPECT_TRUE(fs::is_empty(temp_.Path()));
    EXPECT_EQ(Run(Config("1000", true)), Expected({1000, 1000, 500}, false, true));
}

TEST_F(JobLayoutTest, ByteOrderMarksAndLineEndsLeaveNoTrace)
{
    // This job from plain templates is the reference. Each later WriteTemplates call replaces the
    // whole set, so the CRLF round has no byte-order mark.
    const std::string plain = Run(Config("1000"));
    WriteTemplates("\xEF\xBB\xBF");
    EXPECT_EQ(Run(Config("1000")), plain);
    WriteTemplates("", "\r\n");
    EXPECT_EQ(Run(Config("1000")), plain);
    WriteTemplates("\xEF\xBB\xBF", "\r");
    EXPECT_EQ(Run(Config("0")), Expected({2500}, false));
}

TEST_F(JobLayoutTest, EmptyRasterWritesNoChunk)
{
    ulvogen_test::WriteText(dir_ / "raster.bin", "");
    // Expected reads data_ and not the file, so both have to be emptied.
    data_.clear();
    EXPECT_EQ(Run(Config("1000")), Expected({}, false));
    // A split of 0 still writes one SendData document, with size 0 and OFF, where a split of 1000
    // writes none.
    EXPECT_EQ(Run(Config("0")), Expected({0}, false));
}

TEST_F(JobLayoutTest, JobNamesWithoutOutFilePath)
{
    // With "[SGRaster]" after "[Global]" the job is named after the
    // configuration; after "[ULVO]" it is "ULVO.dat" in the current folder.
    ulvogen_test::WriteTiff(dir_ / "k.tif", ulvogen_test::MakeImage(8, 4, 1, 8, 1));
    fs::create_directories(dir_ / "cwd");
    const std::string image =
        "[Image]\nImageFileK=\"k.tif\"\nColorSpace=2\nNumOfPlanes=1\nCompressionMode=0\nPixelDepthK=8\n";
    const std::string sg = "[SGRaster]\nGraphicsResolutionH=300\nGraphicsResolutionV=300\n";
    const std::string ulvo = "[ULVO]\n" + ulvogen_test::TemplateLines();

    // Only the last extension is replaced: a.b.cfg gives a.b.dat.
    ulvogen_test::WriteText(dir_ / "a.b.cfg", ulvo + "[Global]\n" + sg + image);
    EXPECT_EQ(ulvogen_test::RunGenerator(dir_ / "a.b.cfg").code, 0);
    EXPECT_TRUE(fs::exists(dir_ / "a.b.dat"));

    const fs::path previous = fs::current_path();
    // The current folder is kept apart from the configuration's folder, so the two possible places
    // for the job can be told apart. The relative k.tif is still found beside c.cfg.
    fs::current_path(dir_.Path() / "cwd");
    ulvogen_test::WriteText(dir_ / "c.cfg", "[Global]\n" + ulvo + sg + image);
    EXPECT_EQ(ulvogen_test::RunGenerator(dir_ / "c.cfg").code, 0);
    // The working directory belongs to the whole process, so it is put back before later tests run
    // and before the temporary folder is removed.
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(dir_ / "cwd" / "ULVO.dat"));
    EXPECT_FALSE(fs::exists(dir_ / "c.dat"));
}

}  // namespace
