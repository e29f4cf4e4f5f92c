// Argument checks of the five exports: for each invalid record the exact
// status of the first failing check, and every output left untouched.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/glissor/glissor_fixtures.h"

namespace {

using namespace glissortest;
using namespace pqv::gls;

// Runs a table of argument sets, mostly damaged ones, through the exports and compares statuses.
// Each row starts from a fresh Arguments that is valid as built, lets a small function change some
// fields, and names the export to call and the status it must return. Rows that break several
// things at once pin the order of the checks, since the returned status tells which test came
// first. The loop at the end takes a snapshot of the outputs between the change and the call, so a
// refused call that wrote to them is noticed.
enum class Call { Lab, InOut, Delta, Fill, OutDelta };

// Valid arguments for every export; each case breaks some of them.
struct Arguments {
    TestGamut gamut = ConstantGamut(50, 0, 0);
    // Three values for each of the 4096 entries, 12288 in all, so the last index is 12287. It must
    // be declared before the table, whose initializer takes its data pointer.
    std::vector<std::uint16_t> tableValues = std::vector<std::uint16_t>(4096 * 3, 0);
    // Points into tableValues, so a case that edits the vector changes what the export reads.
    // Resizing the vector, or copying the whole struct, would leave this pointer aimed at the
    // wrong storage.
    CC_TBL table{4096, tableValues.data()};
    TestImage rgb{Form::Rgb8, 2, 2, 0x40};
    TestImage lab{Form::LabF32, 2, 2, 0};
    TestImage map{Form::Map8, 2, 2, 0};
    TestImage delta{Form::F32, 2, 2, 0};
    // The outputs are 2 x 2 like the inputs, so a case gets GLS_ERR_IMAGE_MISMATCH just by
    // altering one side of one image.
    TestImage out{Form::Rgb8, 2, 2};
    TestImage labOut{Form::LabF32, 2, 2};
    TestImage mapOut{Form::Map8, 2, 2};
    TestImage deltaOut{Form::F32, 2, 2};
    // Room for nine colours of three channels. The row with 257 colours claims far more than that,
    // so the count has to be refused before any colour is read.
    std::uint8_t colors[3 * 9] = {};
    double thresholds[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A null pointer selects the default colours, and the zero counts beside it are then accepted.
    FillColor fill{nullptr, 0, 0};
    // A null pointer selects the default classes. They need more than seven colours, as the row
    // with a palette of seven shows.
    FillRange range{nullptr, 0};
    // Of the modes 0 to 4 this is the accepted one: 2 and 3 give GLS_ERR_NOT_SUPPORTED, 0 and 4
    // give GLS_ERR_PARAM_MODE.
    unsigned mode = 1;

    // Passes each export the members it needs, so a change to a member that the chosen export does
    // not take has no effect on the result.
    std::uint32_t Run(Call call)
    {
        switch (call) {
        case Call::Lab: return MakeLabImage(gamut.record, rgb.record, labOut.record, nullptr);
        case Call::InOut: return MakeInOutMap(lab.record, gamut.record, mapOut.record, nullptr);
        case Call::Delta:
            return MakeDeltaMap(lab.record, gamut.record, table, rgb.record, deltaOut.record, mode, nullptr);
        case Call::Fill: return MakeOutFillImage(map.record, rgb.record, fill, out.record, nullptr);
        case Call::OutDelta:
            return MakeOutDeltaImage(map.record, delta.record, rgb.record, fill, range, out.record, nullptr);
        }
        // Reached just for a value outside the enumerators; it keeps the function from ending
        // without a return value.
        return 0xFFFFFFFF;
    }
    std::string Outputs() const
    {
        // Joins all four outputs whichever export runs, so a write into an output that belongs to
        // another export would be noticed too.
        return out.Snapshot() + labOut.Snapshot() + mapOut.Snapshot() + deltaOut.Snapshot();
    }
};

// Leaves the channel count as the one field the caller decides. With 4 channels the channel status
// must win over the null pixels and zero sizes; with a bad gamut or table, that earlier check must
// win over all of these.
void BreakEverything(pqv::PQVImage& image, int channels)
{
    image = {nullptr, 0, 0, 1, channels, 9, 9};
}

// The change is applied to a new Arguments for each row, so rows are independent and can be
// reordered.
struct Case {
    const char* name;
    Call call;
    std::function<void(Arguments&)> change;
    std::uint32_t status;
};

// Comparisons with NaN are false, so a range test written as "below the minimum or above the
// maximum" lets it through. The rows below fix which exports refuse it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A valid gamut has 9 x 9 x 9 = 729 nodes, with Node(8, 8, 8) as the last; the counts 728 and 730
// sit just outside.
const Case kCases[] = {
    // gamut
    {"gamut without points, whatever the count", Call::Lab, [](Arguments& a) { a.gamut.record = {0, {nullptr}}; }, GLS_ERR_PARAM_NULL},
    {"gamut of 728 nodes", Call::Lab, [](Arguments& a) { a.gamut.record.count = 728; }, GLS_ERR_PARAM_VALUE},
    {"gamut of 730 nodes", Call::Lab, [](Arguments& a) { a.gamut.record.count = 730; }, GLS_ERR_PARAM_VALUE},
    {"b* 500.5 at the last node", Call::Lab, [](Arguments& a) { a.gamut.Node(8, 8, 8)[2] = 500.5f; }, GLS_ERR_PARAM_VALUE},
    {"L* below 0", Call::InOut, [](Arguments& a) { a.gamut.Node(0, 0, 0)[0] = -0.001f; }, GLS_ERR_PARAM_VALUE},
    {"bounds are inclusive", Call::Lab, [](Arguments& a) {
         // The limits themselves are legal: L* 100, a* -500 and b* 500 pass, while 500.5 in an
         // earlier row is refused.
         a.gamut.Node(1, 2, 3)[0] = 100; a.gamut.Node(1, 2, 3)[1] = -500; a.gamut.Node(1, 2, 3)[2] = 500;
         // The lower limit of L* is also legal, against -0.001 in the row before.
         a.gamut.Node(0, 0, 0)[0] = 0; }, GLS_OK},
    {"NaN node refused before the fixed-point conversion", Call::Lab, [](Arguments& a) { a.gamut.Node(3, 7, 1)[1] = kNaN; }, GLS_ERR_PARAM_VALUE},
    {"NaN node refused by the difference map", Call::Delta, [](Arguments& a) { a.gamut.Node(3, 7, 1)[0] = kNaN; }, GLS_ERR_PARAM_VALUE},
    {"NaN node passes the in/out test", Call::InOut, [](Arguments& a) { a.gamut.Node(3, 7, 1)[2] = kNaN; }, GLS_OK},
    {"gamut checked before the RGB image", Call::Lab, [](Arguments& a) {
         // Had the image been tested first, its 4 channels would give GLS_ERR_IMAGE_CHANNELS
         // instead.
         a.gamut.record.count = 1; BreakEverything(a.rgb.record, 4); }, GLS_ERR_PARAM_VALUE},
    // image forms, first failing test wins
    {"channels 4 with every other field wrong", Call::Lab, [](Arguments& a) { BreakEverything(a.rgb.record, 4); }, GLS_ERR_IMAGE_CHANNELS},
    {"colour type", Call::Lab, [](Arguments& a) { a.rgb.record.colorType = 3; a.rgb.record.dataType = 2; }, GLS_ERR_IMAGE_COLOR_TYPE},
    {"data type", Call::Lab, [](Arguments& a) { a.rgb.record.dataType = 2; a.rgb.record.width = 0; }, GLS_ERR_IMAGE_DATA_TYPE},
    {"width 0 before the missing data", Call::Lab, [](Arguments& a) { a.rgb.record.width = 0; a.rgb.record.imageData = nullptr; }, GLS_ERR_IMAGE_SIZE},
    {"height 10001", Call::Lab, [](Arguments& a) { a.rgb.record.height = 10001; }, GLS_ERR_IMAGE_SIZE},
    {"width 10001", Call::Fill, [](Arguments& a) { a.out.record.width = 10001; a.out.record.stride = 30003; }, GLS_ERR_IMAGE_SIZE},
    {"10000 x 10000 passes the size test", Call::Lab, [](Arguments& a) {
         // The stride is 10000 * 3 = 30000, so the image passes its own tests and fails against
         // the 2 x 2 Lab output. That refusal must come before pixels are read, because the record
         // now describes far more than the 2 x 2 image it was built for.
         a.rgb.record.width = 10000; a.rgb.record.height = 10000; a.rgb.record.stride = 30000; }, GLS_ERR_IMAGE_MISMATCH},
    {"missing pixels", Call::Lab, [](Arguments& a) { a.rgb.record.imageData = nullptr; }, GLS_ERR_IMAGE_NULL_DATA},
    {"stride one byte longer", Call::Lab, [](Arguments& a) { a.rgb.record.stride += 1; }, GLS_ERR_IMAGE_MISMATCH},
    {"Lab output of the map form", Call::Lab, [](Arguments& a) { a.labOut.record.channels = 1; }, GLS_ERR_IMAGE_CHANNELS},
    {"Lab output of RGB colour type", Call::Lab, [](Arguments& a) { a.labOut.record.colorType = 1; }, GLS_ERR_IMAGE_COLOR_TYPE},
    {"Lab output one row short", Call::Lab, [](Arguments& a) { a.labOut.record.height = 1; }, GLS_ERR_IMAGE_MISMATCH},
    {"Lab input of byte samples", Call::InOut, [](Arguments& a) { a.lab.record.dataType = 0; }, GLS_ERR_IMAGE_DATA_TYPE},
    {"map of three channels", Call::InOut, [](Arguments& a) { a.mapOut.record.channels = 3; }, GLS_ERR_IMAGE_CHANNELS},
    {"map one column short", Call::InOut, [](Arguments& a) { a.mapOut.record.width = 1; a.mapOut.record.stride = 1; }, GLS_ERR_IMAGE_MISMATCH},
    // table and mode of the difference map
    {"table without entries", Call::Delta, [](Arguments& a) { a.table.entries = nullptr; }, GLS_ERR_PARAM_NULL},
    {"table of 4095 entries", Call::Delta, [](Arguments& a) { a.table.count = 4095; }, GLS_ERR_PARAM_VALUE},
    {"table value 1021 before the RGB image", Call::Delta, [](Arguments& a) {
         // 1020 is the largest value accepted, so 1021 is the first one refused. The RGB image is
         // broken as well, and its status must not be the one returned.
         a.tableValues[4000] = 1021; BreakEverything(a.rgb.record, 1); }, GLS_ERR_PARAM_VALUE},
    {"table value 1020 passes", Call::Delta, [](Arguments& a) { a.tableValues[12287] = 1020; }, GLS_OK},
    {"mode 0", Call::Delta, [](Arguments& a) { a.mode = 0; }, GLS_ERR_PARAM_MODE},
    {"mode 2", Call::Delta, [](Arguments& a) { a.mode = 2; }, GLS_ERR_NOT_SUPPORTED},
    {"mode 3", Call::Delta, [](Arguments& a) { a.mode = 3; }, GLS_ERR_NOT_SUPPORTED},
    {"mode 4", Call::Delta, [](Arguments& a) { a.mode = 4; }, GLS_ERR_PARAM_MODE},
    {"mode checked after the table", Call::Delta, [](Arguments& a) { a.mode = 2; a.tableValues[0] = 2000; }, GLS_ERR_PARAM_VALUE},
    {"mode checked after the difference image", Call::Delta, [](Arguments& a) { a.mode = 0; a.deltaOut.record.channels = 3; }, GLS_ERR_IMAGE_CHANNELS},
    {"mode checked before the sizes", Call::Delta, [](Arguments& a) { a.mode = 2; a.deltaOut.record.height = 1; }, GLS_ERR_NOT_SUPPORTED},
    {"difference image one row short", Call::Delta, [](Arguments& a) { a.deltaOut.record.height = 1; }, GLS_ERR_IMAGE_MISMATCH},
    {"RGB image one row short", Call::Delta, [](Arguments& a) { a.rgb.record.height = 1; }, GLS_ERR_IMAGE_MISMATCH},
    // fill colours and ranges
    {"257 fill colours", Call::Fill, [](Arguments& a) { a.fill = {a.colors, 257, 3}; }, GLS_ERR_PARAM_VALUE},
    {"no fill colour", Call::Fill, [](Arguments& a) { a.fill = {a.colors, 0, 3}; }, GLS_ERR_PARAM_VALUE},
    {"fill colours of four channels", Call::Fill, [](Arguments& a) { a.fill = {a.colors, 1, 4}; }, GLS_ERR_PARAM_VALUE},
    {"default fill colour ignores the other fields", Call::Fill, [](Arguments& a) { a.fill = {nullptr, 0, 0}; }, GLS_OK},
    {"map with RGB colour type", Call::Fill, [](Arguments& a) { a.map.record.colorType = 1; }, GLS_ERR_IMAGE_COLOR_TYPE},
    {"fill output without pixels", Call::Fill, [](Arguments& a) { a.out.record.imageData = nullptr; }, GLS_ERR_IMAGE_NULL_DATA},
    {"fill source of another size", Call::Fill, [](Arguments& a) { a.rgb.record.width = 1; a.rgb.record.stride = 3; }, GLS_ERR_IMAGE_MISMATCH},
    {"no source image means white", Call::OutDelta, [](Arguments& a) { a.rgb.record = {nullptr, 0, 0, 0, 0, 0, 0}; }, GLS_OK},
    {"a given source image is checked", Call::OutDelta, [](Arguments& a) { a.rgb.record.channels = 1; }, GLS_ERR_IMAGE_CHANNELS},
    {"a given source image of another size", Call::OutDelta, [](Arguments& a) { a.rgb.record.height = 1; }, GLS_ERR_IMAGE_MISMATCH},
    {"difference map of byte samples", Call::OutDelta, [](Arguments& a) { a.delta.record.dataType = 0; }, GLS_ERR_IMAGE_DATA_TYPE},
    {"no threshold", Call::OutDelta, [](Arguments& a) { a.range = {a.thresholds, 0}; }, GLS_ERR_PARAM_VALUE},
    {"256 thresholds", Call::OutDelta, [](Arguments& a) { a.range = {a.thresholds, 256}; }, GLS_ERR_PARAM_VALUE},
    {"palette shorter than the default classes", Call::OutDelta, [](Arguments& a) { a.fill = {a.colors, 7, 3}; }, GLS_ERR_PARAM_VALUE},
    {"default palette shorter than the classes", Call::OutDelta, [](Arguments& a) { a.range = {a.thresholds, 8}; }, GLS_ERR_PARAM_VALUE},
    {"palette of exactly the classes", Call::OutDelta, [](Arguments& a) {
         // Eight thresholds divide the values into nine classes, so nine colours are just enough.
         // Both arrays are used to their full length here.
         a.fill = {a.colors, 9, 3}; a.range = {a.thresholds, 8}; }, GLS_OK},
    {"output of one channel", Call::OutDelta, [](Arguments& a) { a.out.record.channels = 1; }, GLS_ERR_IMAGE_CHANNELS},
};

TEST(GlissorChecks, EveryInvalidRecordGivesItsStatusAndWritesNothing)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Built anew because both the change and a successful call alter it.
        Arguments args;
        c.change(args);
        // Taken after the change, so that an edit made by the row itself does not count as a write
        // by the export.
        const std::string before = args.Outputs();
        EXPECT_EQ(args.Run(c.call), c.status);
        // Accepted calls are free to write their output, and its content is not judged here.
        if (c.status != GLS_OK) {
            EXPECT_EQ(args.Outputs(), before);
        }
    }
}

}  // namespace
