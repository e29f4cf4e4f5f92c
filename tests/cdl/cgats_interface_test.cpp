// The CGATS exports bound at run time from the built library, as the program
// binds them: setters append all-or-nothing, getters answer a count query
// first, and bad arguments are refused with their codes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/module_loader.h"
#include "src/cdl/libs/qunicdl.h"
#include "tests/support/test_support.h"

namespace {

// Exercises the exported C functions through pointers looked up by name in the built shared
// library. For each test SetUp loads the library, binds the exports and creates one instance in
// handle_, which the test fills and queries and TearDown gives back. Tests compare raw result
// codes: 0 is success, 105 a value out of range, 107 an unusable argument, 108 a missing or too
// small buffer in some calls, and 109 a channel count that differs from the one held.
class CgatsInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library_.Load(testsupport::BinaryFolder() / platform::SharedLibraryName("qunicdl.dll")))
            << library_.Error();
        Bind(create_, "VRXCDL_CreateCGATSInstance");
        Bind(delete_, "VRXCDL_DeleteCGATSInstance");
        Bind(read_, "VRXCDL_ReadCGATS");
        Bind(setLab_, "VRXCDL_SetLAB");
        Bind(setRgb_, "VRXCDL_SetRGB");
        Bind(setXyz_, "VRXCDL_SetXYZ");
        Bind(setCmyk_, "VRXCDL_SetCMYK");
        Bind(setAlpha_, "VRXCDL_SetCMYK_ALPHA");
        Bind(setSpectra_, "VRXCDL_SetSpectroRef");
        Bind(setSensor_, "VRXCDL_SetSensorInfo");
        Bind(getLab_, "VRXCDL_GetLAB");
        Bind(getRgb_, "VRXCDL_GetRGB");
        Bind(getXyz_, "VRXCDL_GetXYZ");
        Bind(getCmyk_, "VRXCDL_GetCMYK");
        Bind(getAlpha_, "VRXCDL_GetCMYK_ALPHA");
        Bind(getSpectra_, "VRXCDL_GetSpectroRef");
        Bind(getInstrument_, "VRXCDL_GetInstrumentInfo");
        Bind(write_, "VRXCDL_WriteCGATS");
        Bind(writeText_, "VRXCDL_WriteText");
        handle_ = create_();
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override
    {
        // delete_ is still null when the library did not load, and TearDown runs even then. A null
        // handle_ needs no check because the export accepts one, as NullHandles shows.
        if (delete_) delete_(handle_);
    }

    template <class Fn>
    void Bind(Fn*& fn, const char* name)
    {
        // Fn is deduced from the member's type, so the pointer gets the signature the header
        // declares; name goes into the failure text to tell which export is absent.
        fn = library_.Function<Fn>(name);
        ASSERT_NE(fn, nullptr) << name;
    }

    std::vector<double> Lab()
    {
        uint32_t count = 0;
        // With a null buffer the getter only stores the number of sets, so the buffer can be sized
        // before the copy: 2 sets make 6 doubles. EXPECT is used because ASSERT needs a function
        // returning void.
        EXPECT_EQ(getLab_(handle_, nullptr, &count), 0u);
        std::vector<double> values(count * 3);
        // data() of an empty vector may be null, which would turn the copy into another count
        // query.
        if (count) {
            EXPECT_EQ(getLab_(handle_, values.data(), &count), 0u);
        }
        return values;
    }

    // Members are destroyed after TearDown, so the library object still exists when delete_ is
    // called.
    platform::DynamicLibrary library_;
    void* handle_ = nullptr;
    // decltype does not evaluate its operand, so naming the functions here gives their types
    // without calling or linking to them.
    decltype(&VRXCDL_CreateCGATSInstance) create_ = nullptr;
    decltype(&VRXCDL_DeleteCGATSInstance) delete_ = nullptr;
    decltype(&VRXCDL_ReadCGATS) read_ = nullptr;
    decltype(&VRXCDL_SetLAB) setLab_ = nullptr;
    decltype(&VRXCDL_SetRGB) setRgb_ = nullptr;
    decltype(&VRXCDL_SetXYZ) setXyz_ = nullptr;
    decltype(&VRXCDL_SetCMYK) setCmyk_ = nullptr;
    decltype(&VRXCDL_SetCMYK_ALPHA) setAlpha_ = nullptr;
    decltype(&VRXCDL_SetSpectroRef) setSpectra_ = nullptr;
    decltype(&VRXCDL_SetSensorInfo) setSensor_ = nullptr;
    decltype(&VRXCDL_GetLAB) getLab_ = nullptr;
    decltype(&VRXCDL_GetRGB) getRgb_ = nullptr;
    decltype(&VRXCDL_GetXYZ) getXyz_ = nullptr;
    decltype(&VRXCDL_GetCMYK) getCmyk_ = nullptr;
    decltype(&VRXCDL_GetCMYK_ALPHA) getAlpha_ = nullptr;
    decltype(&VRXCDL_GetSpectroRef) getSpectra_ = nullptr;
    decltype(&VRXCDL_GetInstrumentInfo) getInstrument_ = nullptr;
    decltype(&VRXCDL_WriteCGATS) write_ = nullptr;
    decltype(&VRXCDL_WriteText) writeText_ = nullptr;
};

TEST_F(CgatsInterface, ReadsAFileAsTheProgramDoes)
{
    testsupport::TempDir dir;
    auto file = dir / "lab.txt";
    testsupport::WriteFile(file,
                           "CGATS.17\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                           "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 10 20 30\n2 40 50 60\nEND_DATA\n");
    // Mask 4 asks for Lab; the SAMPLE_ID column is no part of a set, so the line "1 10 20 30"
    // yields 10, 20, 30.
    ASSERT_EQ(read_(handle_, file.c_str(), 4), 0u);
    EXPECT_EQ(Lab(), (std::vector<double>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(read_(nullptr, file.c_str(), 4), 107u);
    EXPECT_EQ(read_(handle_, nullptr, 4), 107u);
}

TEST_F(CgatsInterface, SettersAppendAllOrNothing)
{
    const double two[] = {10, 1, 2, 20, 3, 4};
    ASSERT_EQ(setLab_(handle_, two, 2), 0u);
    const double more[] = {30, 5, 6, 40, 7, 8};
    ASSERT_EQ(setLab_(handle_, more, 2), 0u);
    EXPECT_EQ(Lab(), (std::vector<double>{10, 1, 2, 20, 3, 4, 30, 5, 6, 40, 7, 8}));

    // The middle set has L = 101, above the limit of 100. The valid set before it must not stay
    // behind, hence the unchanged 12 doubles, four sets, below.
    const double bad[] = {50, 0, 0, 101, 0, 0, 60, 0, 0};
    EXPECT_EQ(setLab_(handle_, bad, 3), 105u);
    EXPECT_EQ(Lab().size(), 12u) << "a refused call changes nothing";
    const double edge[] = {100, -128, 128, 0, 128, -128};
    EXPECT_EQ(setLab_(handle_, edge, 2), 0u);

    struct Case {
        const char* what;
        uint32_t result;
    };
    // NaN compares false with both bounds, so a check for below or above alone would let it
    // through.
    const double nan = std::nan("");
    const double rgbHigh[] = {0, 255.5, 0}, xyzNegative[] = {0, -0.1, 0}, cmykHigh[] = {0, 0, 0, 100.1};
    const double nanLab[] = {nan, 0, 0};
    // The setters run while the table is built, in the order written, and expected pairs with it
    // by index: a new row needs a code at the same place.
    const Case cases[] = {
        {"lab null", setLab_(handle_, nullptr, 1)},         {"lab count 0", setLab_(handle_, two, 0)},
        {"rgb high", setRgb_(handle_, rgbHigh, 1)},         {"xyz negative", setXyz_(handle_, xyzNegative, 1)},
        {"cmyk high", setCmyk_(handle_, cmykHigh, 1)},      {"lab NaN", setLab_(handle_, nanLab, 1)},
        {"null handle", setLab_(nullptr, two, 1)},
    };
    const uint32_t expected[] = {107, 107, 105, 105, 105, 105, 107};
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;

    // The XYZ setter refuses negative values but has no upper bound at 100 or 255 as the other
    // kinds do.
    const double xyzLarge[] = {1e6, 0, 250};
    EXPECT_EQ(setXyz_(handle_, xyzLarge, 1), 0u);
}

TEST_F(CgatsInterface, GettersCountThenCopy)
{
    // Starts at 99 so that the 0 found below must have been written by the query.
    uint32_t count = 99;
    EXPECT_EQ(getLab_(handle_, nullptr, nullptr), 107u);
    EXPECT_EQ(getLab_(handle_, nullptr, &count), 0u);
    EXPECT_EQ(count, 0u);

    const double cmyk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(setCmyk_(handle_, cmyk, 2), 0u);
    ASSERT_EQ(getCmyk_(handle_, nullptr, &count), 0u);
    EXPECT_EQ(count, 2u);
    std::vector<double> out(8);
    ASSERT_EQ(getCmyk_(handle_, out.data(), &count), 0u);
    EXPECT_EQ(out, std::vector<double>(cmyk, cmyk + 8));
    EXPECT_EQ(count, 2u);

    // A buffer smaller than the sets held (the file changed between the count
    // query and the copy) is refused rather than overrun.
    uint32_t room = 1;
    // Room for one set of four while two are held; the -1 fill shows that not even the first set
    // was copied.
    std::vector<double> small(4, -1);
    EXPECT_EQ(getCmyk_(handle_, small.data(), &room), 108u);
    EXPECT_EQ(small, std::vector<double>(4, -1));
}

TEST_F(CgatsInterface, ExtraChannelsKeepTheirCount)
{
    std::vector<double> six(12, 50.0);
    // 12 values are 2 sets of 6 channels. From here on the instance holds six channels, so the
    // four-channel set is refused with 109.
    ASSERT_EQ(setAlpha_(handle_, six.data(), 6, 2), 0u);
    std::vector<double> four(4, 10.0);
    EXPECT_EQ(setAlpha_(handle_, four.data(), 4, 1), 109u);
    EXPECT_EQ(setAlpha_(handle_, six.data(), 0, 1), 107u);
    EXPECT_EQ(setAlpha_(handle_, nullptr, 6, 1), 107u);
    std::vector<double> high(6, 100.5);
    EXPECT_EQ(setAlpha_(handle_, high.data(), 6, 1), 105u);

    uint16_t channels = 0;
    uint32_t count = 0;
    ASSERT_EQ(getAlpha_(handle_, nullptr, &channels, &count), 0u);
    EXPECT_EQ(channels, 6);
    EXPECT_EQ(count, 2u);
    std::vector<double> out(12);
    // For a copy the channel count is also an input and must equal the one held: both 4 and 0 are
    // refused against 6.
    uint16_t other = 4;
    EXPECT_EQ(getAlpha_(handle_, out.data(), &other, &count), 109u);
    uint16_t zero = 0;
    EXPECT_EQ(getAlpha_(handle_, out.data(), &zero, &count), 109u);
    uint32_t none = 0;
    EXPECT_EQ(getAlpha_(handle_, out.data(), &channels, &none), 107u);
    EXPECT_EQ(getAlpha_(handle_, out.data(), nullptr, &count), 107u);
    ASSERT_EQ(getAlpha_(handle_, out.data(), &channels, &count), 0u);
    EXPECT_EQ(out, six);
}

TEST_F(CgatsInterface, SpectraShareOneRange)
{
    // An inclusive range holds (end - start) / step + 1 values: 41 for 380 to 780 and 31 for 400
    // to 700, each by 10.
    std::vector<double> full(41, 0.5), part(31, 0.25);
    SPECTROREF_DATA wide{380, 780, 10, full.data()};
    ASSERT_EQ(setSpectra_(handle_, &wide, 1), 0u);
    SPECTROREF_DATA narrow{400, 700, 10, part.data()};
    EXPECT_EQ(setSpectra_(handle_, &narrow, 1), 107u);

    struct Case {
        SPECTROREF_DATA set;
        uint32_t result;
    };
    // Uses an empty instance because handle_ already holds 380 to 780 and would refuse other
    // ranges for that reason alone.
    void* fresh = create_();
    const Case cases[] = {
        {{500, 500, 10, full.data()}, 107},  // start equal to end
        {{500, 400, 10, full.data()}, 107},  // reversed
        {{380, 780, 0, full.data()}, 107},   // no step: no values
        {{380, 385, 10, full.data()}, 107},  // one value
        {{380, 780, 10, nullptr}, 108},
    };
    for (const auto& c : cases) EXPECT_EQ(setSpectra_(fresh, &c.set, 1), c.result) << c.set.start << ".." << c.set.end;
    delete_(fresh);

    uint32_t count = 0;
    uint16_t perSet = 0;
    EXPECT_EQ(getSpectra_(handle_, nullptr, &count, nullptr), 107u);
    ASSERT_EQ(getSpectra_(handle_, nullptr, &count, &perSet), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(perSet, 41);
    std::vector<double> out(41);
    // The caller supplies the value buffer, sized by perSet; the getter fills in the three range
    // fields.
    SPECTROREF_DATA back{0, 0, 0, out.data()};
    ASSERT_EQ(getSpectra_(handle_, &back, &count, &perSet), 0u);
    EXPECT_EQ(back.start, 380);
    EXPECT_EQ(back.end, 780);
    EXPECT_EQ(back.step, 10);
    EXPECT_EQ(out, full);
    SPECTROREF_DATA missing{0, 0, 0, nullptr};
    EXPECT_EQ(getSpectra_(handle_, &missing, &count, &perSet), 107u);
}

TEST_F(CgatsInterface, SensorRecordCodes)
{
    // Builds a zeroed record with a valid name and applies one change, so a refusal can come from
    // that field alone.
    auto sensor = [](auto change) {
        SENSOR_INFO s{};
        std::strcpy(s.instrument, "probe");
        change(s);
        return s;
    };
    EXPECT_EQ(setSensor_(handle_, sensor([](SENSOR_INFO&) {})), 0u);
    EXPECT_EQ(setSensor_(handle_, sensor([](SENSOR_INFO& s) { s.illumination = 12; })), 105u);
    EXPECT_EQ(setSensor_(handle_, sensor([](SENSOR_INFO& s) { s.illumination = 11; })), 0u);
    EXPECT_EQ(setSensor_(handle_, sensor([](SENSOR_INFO& s) { s.backing = 3; })), 105u);
    EXPECT_EQ(setSensor_(handle_, sensor([](SENSOR_INFO& s) { s.observer_angle = 2; })), 105u);
    EXPECT_EQ(setSensor_(handle_, sensor([](SENSOR_INFO& s) { s.filter = 2; })), 105u);
    // After 31 letters a zero byte of the zeroed record still ends the name; with 32 letters that
    // byte is overwritten.
    EXPECT_EQ(setSensor_(handle_, sensor([](SENSOR_INFO& s) { std::memset(s.instrument, 'a', 31); })), 0u);
    EXPECT_EQ(setSensor_(handle_, sensor([](SENSOR_INFO& s) { std::memset(s.instrument, 'a', 32); })), 105u);

    // The sensor record is not the instrument name of a read file.
    uint32_t length = 7;
    // The length goes from 7 to 0: no name is held, not even an empty one.
    EXPECT_EQ(getInstrument_(handle_, nullptr, &length), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(getInstrument_(handle_, nullptr, nullptr), 107u);
}

TEST_F(CgatsInterface, NullHandles)
{
    uint32_t count = 0;
    uint16_t channels = 0;
    // One double is too small for a set, so the null handle has to be refused before anything is
    // copied.
    double value = 0;
    EXPECT_EQ(getLab_(nullptr, nullptr, &count), 107u);
    EXPECT_EQ(getRgb_(nullptr, &value, &count), 107u);
    EXPECT_EQ(getXyz_(nullptr, &value, &count), 107u);
    EXPECT_EQ(getAlpha_(nullptr, nullptr, &channels, &count), 107u);
    EXPECT_EQ(getSpectra_(nullptr, nullptr, &count, &channels), 107u);
    EXPECT_EQ(setSensor_(nullptr, SENSOR_INFO{}), 107u);
    EXPECT_EQ(write_(nullptr, "x"), 107u);
    EXPECT_EQ(writeText_(nullptr, "x", 0), 107u);
    delete_(nullptr);
}

// Calls on one instance from several threads run one at a time.
TEST_F(CgatsInterface, ConcurrentSettersOnOneInstance)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; used as L it stays within 0
        // to 3, so the range check passes.
        threads.emplace_back([this, t] {
            const double lab[] = {double(t), 0, 0};
            for (int i = 0; i < 500; ++i) EXPECT_EQ(setLab_(handle_, lab, 1), 0u);
        });
    }
    for (auto& thread : threads) thread.join();
    uint32_t count = 0;
    ASSERT_EQ(getLab_(handle_, nullptr, &count), 0u);
    // 4 threads times 500 sets; an append lost between threads would leave fewer.
    EXPECT_EQ(count, 2000u);
}

}  // namespace
