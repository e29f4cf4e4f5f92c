// Images that other programs made, and damaged copies of them: each fixture
// comes from libtiff's tools (raw2tiff, tiffcp, tiffset) or a small byte
// edit of their output, and libtiff's verdict on it stands beside the
// generator's result.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;

class OutsideImageTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    testsupport::TempDir temp_;
    testsupport::ScopedEnv tmpdir_{"TMPDIR", temp_.Path().string()};

    static void Tool(const std::vector<std::string>& argv)
    {
        const auto result = testsupport::RunCommand(argv, {}, true);
        ASSERT_EQ(result.exitCode, 0) << argv[0] << ": " << result.errors;
    }

    // raw2tiff of a picture with steps in both directions, so that every
    // row differs from its neighbours; uncompressed, most significant bit
    // first, as the generator reads it.
    fs::path Raw(const std::string& name, uint32_t width, uint32_t height, uint32_t bands, const std::string& type,
                 const std::string& photometric)
    {
        const size_t sampleBytes = type.find("short") != std::string::npos ? 2 : 1;
        std::string raw(size_t{width} * height * bands * sampleBytes, '\0');
        for (size_t i = 0; i < raw.size(); ++i) {
            const size_t x = i % (width * bands * sampleBytes), y = i / (width * bands * sampleBytes);
            raw[i] = static_cast<char>(x * 5 + y * 3);
        }
        testsupport::WriteFile(dir_ / (name + ".raw"), raw);
        const fs::path file = dir_ / (name + ".tif");
        std::vector<std::string> argv = {"raw2tiff", "-w", std::to_string(width), "-l", std::to_string(height),
                                         "-b", std::to_string(bands), "-d", type, "-p", photometric, "-M",
                                         "-c", "none"};
        argv.push_back((dir_ / (name + ".raw")).string());
        argv.push_back(file.string());
        Tool(argv);
        return file;
    }

    fs::path Copy(const fs::path& from, const std::string& name, const std::vector<std::string>& options)
    {
        const fs::path file = dir_ / (name + ".tif");
        std::vector<std::string> argv = {"tiffcp"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(from.string());
        argv.push_back(file.string());
        Tool(argv);
        return file;
    }

    // tiffset on a copy, so the intact file stays for the next case.
    fs::path Set(const fs::path& from, const std::string& name, const std::vector<std::string>& tags)
    {
        const fs::path file = dir_ / (name + ".tif");
        fs::copy_file(from, file, fs::copy_options::overwrite_existing);
        std::vector<std::string> argv = {"tiffset"};
        argv.insert(argv.end(), tags.begin(), tags.end());
        argv.push_back(file.string());
        Tool(argv);
        return file;
    }

    // A byte edit that tiffset refuses: the values of a SHORT or LONG tag
    // of the first directory rewritten in place, same type and count.
    fs::path Edit(const fs::path& from, const std::string& name, uint16_t tag,
                  const std::function<void(std::vector<uint32_t>&)>& edit)
    {
        std::string bytes = testsupport::ReadFile(from);
        const bool little = bytes[0] == 'I';
        const auto at = [&](size_t offset, size_t size) {
            uint32_t value = 0;
            for (size_t i = 0; i < size; ++i) {
                const auto byte = static_cast<uint8_t>(bytes.at(offset + (little ? size - 1 - i : i)));
                value = value << 8 | byte;
            }
            return value;
        };
        const auto put = [&](size_t offset, size_t size, uint32_t value) {
            for (size_t i = 0; i < size; ++i) {
                bytes.at(offset + (little ? i : size - 1 - i)) = static_cast<char>(value >> (8 * i));
            }
        };
        const uint32_t directory = at(4, 4);
        const uint32_t entries = at(directory, 2);
        for (uint32_t e = 0; e < entries; ++e) {
            const size_t entry = directory + 2 + 12 * size_t{e};
            if (at(entry, 2) != tag) continue;
            const size_t size = at(entry + 2, 2) == 3 ? 2 : 4;
            const uint32_t count = at(entry + 4, 4);
            const size_t values = size * count <= 4 ? entry + 8 : at(entry + 8, 4);
            std::vector<uint32_t> list;
            for (uint32_t i = 0; i < count; ++i) list.push_back(at(values + size * i, size));
            edit(list);
            for (uint32_t i = 0; i < count; ++i) put(values + size * i, size, list[i]);
            const fs::path file = dir_ / (name + ".tif");
            testsupport::WriteFile(file, bytes);
            return file;
        }
        ADD_FAILURE() << "no tag " << tag << " in " << from;
        return from;
    }

    // libtiff's verdict: tiffcp's exit code and what it says.
    static testsupport::CommandResult Tiffcp(const fs::path& file)
    {
        return testsupport::RunCommand({"tiffcp", file.string(), file.string() + ".copy"}, {}, true);
    }

    // The job goes straight into its file in chunks, so that what a failed
    // job wrote stays there to be looked at.
    ulvogen_test::GenRun Generate(const std::string& image)
    {
        ulvogen_test::WriteText(dir_ / "job.cfg",
                                "[Global]\nOutFilePath=\"job.prn\"\nSplitDataSize=4096\n[ULVO]\n" +
                                    ulvogen_test::TemplateLines() +
                                    "[SGRaster]\nGraphicsResolutionH=600\nGraphicsResolutionV=600\n[Image]\n" + image);
        return ulvogen_test::RunGenerator(dir_ / "job.cfg");
    }
};

// What the job asks of an image file: which read, at which depth.
enum class Read { Grey8, Grey10, Rgb8, Rgb16, Cmyk8 };

std::string Section(Read read, const fs::path& file)
{
    const std::string name = "\"" + file.string() + "\"\n";
    switch (read) {
    case Read::Grey8:
    case Read::Grey10:
        return "ImageFileK=" + name + "ColorSpace=2\nNumOfPlanes=1\nCompressionMode=0\nPixelDepthK=" +
               (read == Read::Grey8 ? "8" : "10") + "\n";
    case Read::Rgb8:
    case Read::Rgb16: {
        const std::string d = read == Read::Rgb8 ? "8" : "16";
        return "ImageFileRGB=" + name + "ColorSpace=2\nNumOfPlanes=3\nCompressionMode=4\nPixelDepthR=" + d +
               "\nPixelDepthG=" + d + "\nPixelDepthB=" + d + "\n";
    }
    case Read::Cmyk8:
        return "ImageFileCMYK=" + name +
               "ColorSpace=4\nNumOfPlanes=4\nCompressionMode=0\nPixelDepthK=8\nPixelDepthC=8\nPixelDepthM=8\n"
               "PixelDepthY=8\n";
    }
    return {};
}

// A strip is decoded from its own bytes only: one that ends before its rows
// do fails the job with -40, where before the missing rows were taken from
// whatever followed it in the file and the job was reported as made.
TEST_F(OutsideImageTest, StripsThatDoNotHoldTheirRowsFailTheJob)
{
    const fs::path grey = Raw("grey", 40, 24, 1, "byte", "minisblack");
    const fs::path packed = Copy(grey, "packed", {"-c", "packbits", "-r", "3"});
    const fs::path plain = Copy(grey, "plain", {"-r", "7"});
    const struct Case {
        const char* name;
        fs::path file;
        const char* libtiffSays;  // nullptr: tiffcp copies it
        const char* generatorSays;
        int32_t code;
    } cases[] = {
        {"intact PackBits", packed, nullptr, nullptr, 0},
        {"intact uncompressed", plain, nullptr, nullptr, 0},
        // Strips of three rows declared as four: each is one row short.
        {"PackBits strip one row short", Set(packed, "row-short", {"-s", "278", "4"}),
         "Not enough data for scanline", "Can't read row 3", -40},
        // 24 rows in strips of 7; one more row declared: the last strip of
        // three rows must give four, and the directory follows it.
        {"last uncompressed strip too short", Set(plain, "last-short", {"-s", "257", "25"}),
         "Not enough data for scanline", "a strip is too short for its rows", -40},
        // Byte edit: the second strip's byte count one row (40 bytes) less.
        {"byte count too small", Edit(plain, "count-small", 279, [](auto& v) { v[1] -= 40; }),
         "Not enough data for scanline", "a strip is too short for its rows", -40},
        // Byte edit: the last PackBits strip's byte count 3 less; its rows
        // run out of bytes while being decoded.
        {"PackBits byte count too small", Edit(packed, "packed-small", 279, [](auto& v) { v.back() -= 3; }),
         "Not enough data for scanline", "Can't read row", -40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto libtiff = Tiffcp(c.file);
        if (c.libtiffSays == nullptr) {
            EXPECT_EQ(libtiff.exitCode, 0) << libtiff.errors;
        } else {
            EXPECT_EQ(libtiff.exitCode, 1);
            EXPECT_NE(libtiff.errors.find(c.libtiffSays), std::string::npos) << libtiff.errors;
        }
        const auto run = Generate(Section(Read::Grey8, c.file));
        EXPECT_EQ(run.code, c.code) << run.err;
        if (c.generatorSays != nullptr) {
            EXPECT_NE(run.err.find(c.generatorSays), std::string::npos) << run.err;
        }
    }
}

// The rows a file can give are bound by its bytes: strips that share bytes,
// or more rows than a strip's bytes can decode to, are refused before any
// row is read, so a small file cannot make a large job.
TEST_F(OutsideImageTest, WorkIsBoundByTheFilesBytes)
{
    const fs::path picture = Raw("picture", 1000, 200, 1, "byte", "minisblack");
    const fs::path rows = Copy(picture, "rows", {"-c", "packbits", "-r", "1"});
    const fs::path packed = Copy(picture, "packed", {"-c", "packbits", "-r", "200"});
    // Byte edit: all 200 strips point at the first one's bytes. libtiff
    // reads such a file without complaint; refusing it is ours.
    const fs::path shared = Edit(Edit(rows, "shared-offsets", 273, [](auto& v) { std::fill(v.begin(), v.end(), v[0]); }),
                                 "shared", 279, [](auto& v) { std::fill(v.begin(), v.end(), v[0]); });
    EXPECT_EQ(Tiffcp(shared).exitCode, 0);
    // One strip of 200 rows declared as 60,000 rows: its 200 KB of PackBits
    // can give at most 13 MB, not 60 MB.
    const fs::path tall = Set(Set(packed, "taller", {"-s", "257", "60000"}), "tall", {"-s", "278", "60000"});
    const auto libtiff = Tiffcp(tall);
    EXPECT_EQ(libtiff.exitCode, 1);
    EXPECT_NE(libtiff.errors.find("Not enough data"), std::string::npos) << libtiff.errors;

    ASSERT_EQ(Generate(Section(Read::Grey8, packed)).code, 0);
    EXPECT_GT(fs::file_size(dir_ / "job.prn"), 200000u);
    const struct {
        const char* name;
        fs::path file;
        const char* why;
    } cases[] = {
        {"strips sharing their bytes", shared, "its strips overlap"},
        {"more rows than the bytes can give", tall, "a strip is too short for its rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = Generate(Section(Read::Grey8, c.file));
        EXPECT_EQ(run.code, -40);
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        // Refused before any row: the job holds its documents and no chunk
        // of raster.
        EXPECT_LT(fs::file_size(dir_ / "job.prn"), 4096u);
    }
}

// Each read asks for its own colour model; a file in another one is
// refused with the variant's code instead of printing its numbers as
// grey, RGB or CMYK.
TEST_F(OutsideImageTest, ForeignColourModelsGiveTheVariantsCode)
{
    const fs::path rgba = Set(Raw("rgba", 40, 24, 4, "byte", "rgb"), "rgb-alpha", {"-s", "338", "1", "2"});
    const fs::path cmyk = Raw("cmyk", 40, 24, 4, "byte", "cmyk");
    const fs::path grey16 = Raw("grey16", 40, 24, 1, "short", "minisblack");
    const struct Case {
        const char* name;
        fs::path file;
        Read read;
        const char* tiffinfoSays;
        int32_t code;
        const char* generatorSays = "UNSUPPORTED IMAGE FORMAT!";
    } cases[] = {
        {"grey", Raw("grey", 40, 24, 1, "byte", "minisblack"), Read::Grey8, "min-is-black", 0},
        {"grey 16 bit", grey16, Read::Grey10, "Bits/Sample: 16", 0},
        {"RGB", Raw("rgb", 40, 24, 3, "byte", "rgb"), Read::Rgb8, "RGB color", 0},
        {"CMYK", cmyk, Read::Cmyk8, "separated", 0},
        {"CIE L*a*b* as RGB", Raw("lab", 40, 24, 3, "byte", "cielab"), Read::Rgb8, "CIE L*a*b*", -42},
        {"L* alone as grey", Raw("l", 40, 24, 1, "byte", "cielab"), Read::Grey8, "CIE L*a*b*", -41},
        {"RGB with alpha as CMYK", rgba, Read::Cmyk8, "Extra Samples: 1<unassoc-alpha>", -96},
        {"RGB with alpha as RGB", rgba, Read::Rgb8, "Extra Samples: 1<unassoc-alpha>", -42,
         "OXTiff_ReadNextRgbBlock: unsupported bit depth."},
        {"inks other than CMYK", Set(cmyk, "inks", {"-s", "332", "2"}), Read::Cmyk8, "InkSet: 2", -96},
        {"signed grey", Raw("signed", 40, 24, 1, "sbyte", "minisblack"), Read::Grey8, "signed integer", -41},
        {"signed RGB", Raw("signed-rgb", 40, 24, 3, "sshort", "rgb"), Read::Rgb16, "signed integer", -42},
        // Byte edit: SampleFormat 1 (unsigned) made 3 (floating point) on
        // 16-bit samples, i.e. half floats; tiffset refuses the value.
        {"half-float grey", Edit(grey16, "half", 339, [](auto& v) { v[0] = 3; }), Read::Grey10,
         "IEEE floating point", -41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = testsupport::RunCommand({"tiffinfo", c.file.string()}, {}, true);
        EXPECT_EQ(info.exitCode, 0) << info.errors;
        EXPECT_NE(info.output.find(c.tiffinfoSays), std::string::npos) << info.output;
        const auto run = Generate(Section(c.read, c.file));
        EXPECT_EQ(run.code, c.code) << run.err;
        if (c.code != 0) {
            EXPECT_NE(run.err.find(c.generatorSays), std::string::npos) << run.err;
        }
    }
}

}  // namespace
