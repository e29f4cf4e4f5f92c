/*
 * Turns the stored chart setting and colours into output in three forms: TIFF images in a caller's
 * buffer, one TIFF file for each page, or raw lines of one page. All three take the same path:
 * check the arguments, lay the chart out, run prepare, then let a line_composer produce the pixel
 * lines. The TIFF forms add header and directory bytes around them. The layout goes to
 * record_chart only once the output is complete, so a failed call leaves the wedge data of the
 * chart before it in place.
 */
#include "src/cdl/libs/libwedgecreate/chart_makers.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/text.h"
#include "src/cdl/libs/liblock/tracelog.h"
#include "src/cdl/libs/libwedgecreate/chart_raster.h"
#include "src/cdl/libs/libwedgecreate/chart_tiff.h"
#include "src/cdl/libs/libwedgecreate/lzw_coder.h"

namespace cdl {

namespace {

constexpr uint32_t kOk = VRXCDL_CHART_OK;
constexpr size_t kMaxPrefix = 252;    // characters
constexpr size_t kMaxFileName = 259;  // characters of a 260-character name buffer

// Lays out the chart for a maker and checks what every page will draw.
uint32_t prepare(const chartimage& chart, const MCHART_MARGIN* margins, uint32_t mode, bool bar, chart_layout& layout)
{
    // The layout is computed afresh, so what the caller held is replaced by equal values, and the
    // drawn counts are added below.
    uint32_t result = chart.layout(margins, mode, bar, layout);
    if (result != kOk) return result;
    if (chart.order_code() > 7) return VRXCDL_CHART_DRAWING;
    CDL_TRACE(trace_info, "make patch order map");
    // record_chart derives rows and columns from the drawn counts, so this has to run before it;
    // layout alone does not count them.
    count_drawn(layout);
    for (const page_layout& page : layout.pages) {
        if (page.drawn == 0) return VRXCDL_CHART_DRAWING;
    }
    return kOk;
}

// The strip lists are left empty; the caller must fill them before tiff_directory runs, which
// takes the number of strips from their length.
tiff_page page_header(const chartimage& chart, const chart_layout& layout, const page_layout& page)
{
    tiff_page tiff;
    tiff.width = layout.left + layout.image_w + layout.right;
    tiff.height = layout.page_lines(page);
    tiff.kind = chart.kind();
    tiff.samples = layout.samples;
    tiff.mode = layout.mode;
    tiff.resolution = layout.resolution;
    tiff.rows_per_strip = page.rows_per_strip;
    tiff.data_offset = page.data_offset;
    return tiff;
}

// Owns an open file and closes it on every early return. The result of fclose is lost there, so
// the success path has to call close itself.
class file_closer {
public:
    explicit file_closer(std::FILE* file) : file_(file) {}
    ~file_closer()
    {
        if (file_) std::fclose(file_);
    }
    // fclose's result: a write that fails only when the buffer is flushed
    // counts too.
    bool close()
    {
        int result = std::fclose(file_);
        // Cleared so that the destructor does not close the same file again.
        file_ = nullptr;
        return result == 0;
    }

private:
    std::FILE* file_;
};

bool write_at(std::FILE* file, uint64_t offset, const void* data, size_t size)
{
    if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fwrite(data, 1, size, file) == size;
}

// Horizontal differencing (TIFF predictor 2), from the last pixel down to
// the second.
void difference(std::vector<uint8_t>& line, size_t samples)
{
    // Going down keeps the left neighbour unchanged until it has been used. Differences wrap
    // modulo 256: RGB pixels 10,20,30 and 12,25,29 become 10,20,30 and 2,5,255.
    for (size_t i = line.size(); i-- > samples;) line[i] = static_cast<uint8_t>(line[i] - line[i - samples]);
}

}  // namespace

// Works in two calls: a null buffer asks for the byte total and the page count, then a second call
// passes a buffer of that size with *size set to the total. The query needs a setting but no
// colours. It does use the current samples per pixel, so changing the colour kind in between
// changes the total.
uint32_t createtiff(chartimage& chart, uint8_t* buffer, uint64_t* size, uint32_t* pages, uint32_t bar)
{
    if (size == nullptr || pages == nullptr || bar > 1) return VRXCDL_CHART_BAD_ARGUMENT;
    chart_layout layout;
    if (buffer == nullptr) {
        const uint32_t result = chart.layout(nullptr, 0, bar == 1, layout);
        if (result != kOk) {
            *size = 0;
            *pages = 0;
            return result;
        }
        chart.record_query(layout);
        uint64_t total = 0;
        for (const page_layout& page : layout.pages) total += page.size;
        CDL_TRACE(trace_info, "createtiff 'NULL' mode [total:%llu byte]", static_cast<unsigned long long>(total));
        *size = total;
        *pages = static_cast<uint32_t>(layout.pages.size());
        return kOk;
    }

    // Charts with extra channels are refused here; the file and band makers accept them.
    if ((chart.kind() != kind_rgb && chart.kind() != kind_cmyk) || !chart.has_colours())
        return VRXCDL_CHART_NO_COLOURS;
    uint32_t result = chart.layout(nullptr, 0, bar == 1, layout);
    if (result != kOk) {
        *pages = 0;
        return result;
    }
    *pages = static_cast<uint32_t>(layout.pages.size());
    uint64_t total = 0;
    for (const page_layout& page : layout.pages) total += page.size;
    // The size must match exactly; a larger one is refused as well.
    if (*size != total) {
        *pages = 0;
        return VRXCDL_CHART_BAD_ARGUMENT;
    }
    CDL_TRACE(trace_info, "createtiff_m full patch [%llu]", static_cast<unsigned long long>(layout.count));
    result = prepare(chart, nullptr, 0, bar == 1, layout);
    if (result != kOk) return result;

    uint64_t offset = 0;
    const uint64_t lineBytes = layout.line_bytes();
    for (const page_layout& page : layout.pages) {
        CDL_TRACE(trace_info, "createtiff_m:Make TIFF Image Start");
        uint8_t* start = buffer + offset;
        tiff_page tiff = page_header(chart, layout, page);
        for (uint64_t i = 0; i < page.strips; ++i) {
            // Offsets count from the start of the page's own image, not of the buffer, so each
            // page is a complete TIFF by itself.
            tiff.strip_offsets.push_back(page.data_offset + i * page.strip_bytes);
            tiff.strip_counts.push_back(page.strip_bytes);
        }
        const std::vector<uint8_t> header = tiff_header();
        const std::vector<uint8_t> directory = tiff_directory(tiff);
        std::memcpy(start, header.data(), header.size());
        // For RGB and CMYK in mode 0 the directory ends exactly at data_offset, so this copy stops
        // where the pixel lines begin.
        std::memcpy(start + 8, directory.data(), directory.size());
        line_composer composer(chart, layout, page, false);
        const uint64_t lines = layout.page_lines(page);
        for (uint64_t y = 0; y < lines; ++y) composer.compose(y, start + page.data_offset + y * lineBytes);
        if (layout.bar) {
            CDL_TRACE(trace_info, "createtiff_m:drawing positioning bar");
            CDL_TRACE(trace_info, "createtiff_m:positioning bar comp.");
        }
        offset += page.size;
    }
    chart.record_chart(layout, true);
    CDL_TRACE(trace_info, "createtiff_m p_map_ delete");
    return kOk;
}

// Writes prefix0.tif, prefix1.tif and so on. A failure part way returns at once: files already
// written stay on disk and the chart is not recorded.
uint32_t createtiff_to_file(chartimage& chart, const char* prefix, uint32_t* pages, uint32_t bar,
                            const MCHART_MARGIN* margins, uint32_t compression)
{
    CDL_TRACE(trace_info, "createtiff to file");
    // A compression this writer does not know would label raw lines LZW.
    if (pages == nullptr || prefix == nullptr || bar > 1 || compression > 2) return VRXCDL_CHART_BAD_ARGUMENT;
    if (!chart.has_any_colours() || !chart.has_colours()) return VRXCDL_CHART_NO_COLOURS;
    const size_t prefixLength = platform::Utf16Length(prefix);
    if (prefixLength > kMaxPrefix) {
        CDL_TRACE(trace_error, "File path is too long.");
        return VRXCDL_CHART_BAD_ARGUMENT;
    }
    chart_layout layout;
    uint32_t result = chart.layout(margins, compression, bar == 1, layout);
    if (result != kOk) {
        *pages = 0;
        return result;
    }
    *pages = static_cast<uint32_t>(layout.pages.size());
    // Every name must fit the name buffer; the longest is the last page's.
    const std::string lastNumber = std::to_string(layout.pages.size() - 1);
    // The 4 is for ".tif". A prefix of 252 characters with 1000 pages gives 252 + 3 + 4 = 259 and
    // fits; one page more needs the number 1000 and is refused before a file is opened.
    if (prefixLength + lastNumber.size() + 4 > kMaxFileName) {
        CDL_TRACE(trace_error, "File path is too long.");
        return VRXCDL_CHART_BAD_ARGUMENT;
    }
    CDL_TRACE(trace_info, "createtiff_f full patch [%llu]", static_cast<unsigned long long>(layout.count));
    // Done before the first file is opened, so a chart that cannot be drawn creates none.
    result = prepare(chart, margins, compression, bar == 1, layout);
    if (result != kOk) return result;

    const uint64_t lineBytes = layout.line_bytes();
    std::vector<uint8_t> line, strip, previous, coded, previousCoded;
    lzw_coder coder;
    try {
        line.resize(lineBytes);
        // clear() keeps the capacity, so this buffer is reused from strip to strip.
        if (compression == 1) strip.reserve(layout.pages[0].strip_bytes);
    } catch (const std::bad_alloc&) {
        return VRXCDL_CHART_NO_MEMORY;
    }

    for (size_t p = 0; p < layout.pages.size(); ++p) {
        const page_layout& page = layout.pages[p];
        const std::string name = std::string(prefix) + std::to_string(p) + ".tif";
        std::FILE* file = std::fopen(name.c_str(), "wb");
        if (file == nullptr) {
            CDL_TRACE(trace_error, "createtiff_f file open fail");
            return VRXCDL_CHART_FILE_OPEN;
        }
        file_closer closer(file);
        CDL_TRACE(trace_info, "createtiff_f file open success [name:%s]", name.c_str());
        const std::vector<uint8_t> header = tiff_header();
        // The seek leaves room for the directory, which needs strip lengths that are known only
        // after coding; it is written at offset 8 once the lines are done.
        if (!write_at(file, 0, header.data(), header.size()) || ::fseeko(file, page.data_offset, SEEK_SET) != 0) {
            CDL_TRACE(trace_error, "createtiff_f write file fail");
            return VRXCDL_CHART_FILE_WRITE;
        }
        CDL_TRACE(trace_info, "createtiff_f:Write TIFF Image Start");

        tiff_page tiff = page_header(chart, layout, page);
        // File offset at which the next strip starts.
        uint64_t written = page.data_offset;
        // Appends one coded strip and notes its offset and length. A short write notes nothing and
        // ends the page.
        auto put = [&](const std::vector<uint8_t>& bytes) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
            tiff.strip_offsets.push_back(written);
            tiff.strip_counts.push_back(bytes.size());
            written += bytes.size();
            return true;
        };
        line_composer composer(chart, layout, page, true);
        const uint64_t lines = layout.page_lines(page);
        bool ok = true;
        // An empty previous differs from any composed line, so the first line of a page is coded
        // anew.
        previous.clear();
        for (uint64_t y = 0; y < lines && ok; ++y) {
            composer.compose(y, line.data());
            if (compression == 0) {
                ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
                // rows_per_strip divides the line count, so the last line closes the last strip:
                // with 10 lines and 5 rows, strips end at y = 4 and y = 9.
                if (ok && (y + 1) % page.rows_per_strip == 0) {
                    tiff.strip_offsets.push_back(written);
                    tiff.strip_counts.push_back(page.strip_bytes);
                    written += page.strip_bytes;
                }
            } else if (compression == 1) {
                strip.insert(strip.end(), line.begin(), line.end());
                if ((y + 1) % page.rows_per_strip == 0) {
                    // One encode call covers a whole strip, and the buffer must be empty again
                    // before the first line of the next one.
                    coder.encode(strip.data(), strip.size(), coded);
                    ok = put(coded);
                    strip.clear();
                }
            } else {
                // Identical lines (a patch row, a margin) are coded once.
                if (line != previous) {
                    // Keeps the line as composed, before differencing changes it; compose refills
                    // line with plain pixels, so comparing against the differenced bytes would
                    // miss equal lines.
                    previous = line;
                    difference(line, layout.samples);
                    coder.encode(line.data(), line.size(), previousCoded);
                }
                // A repeated line still gets its own copy of the coded bytes, since in this mode
                // each line is a strip with its own offset.
                ok = put(previousCoded);
            }
        }
        if (layout.bar) {
            CDL_TRACE(trace_info, "createtiff_f:drawing positioning bar");
            CDL_TRACE(trace_info, "createtiff_f:positioning bar comp.");
        }
        if (ok) {
            // The directory's length depends on the number of strips, not on their sizes, so it
            // fits the room kept before data_offset.
            const std::vector<uint8_t> directory = tiff_directory(tiff);
            ok = write_at(file, 8, directory.data(), directory.size());
        }
        // After a failed write close is skipped and the destructor closes the file.
        if (!ok || !closer.close()) {
            CDL_TRACE(trace_error, "createtiff_f write file fail");
            return VRXCDL_CHART_FILE_WRITE;
        }
    }
    // The recorded page sizes come from the layout, raw lines plus data_offset, for compressed
    // files too.
    chart.record_chart(layout, true);
    CDL_TRACE(trace_info, "createtiff to file out");
    return kOk;
}

// Renders a band of one page with the same lines as an uncompressed file. A null buffer returns
// the number of bytes the band needs and records nothing. A real buffer must hold that many,
// because *bytes is set on return and not read.
uint32_t createchart_to_buffer(chartimage& chart, uint32_t bar, const MCHART_MARGIN* margins,
                               const BAND_REQUEST* band, uint8_t* buffer, uint32_t* bytes)
{
    if (bytes == nullptr || band == nullptr || bar > 1) return VRXCDL_CHART_BAD_ARGUMENT;
    if (!chart.has_any_colours() || !chart.has_colours()) return VRXCDL_CHART_NO_COLOURS;
    if (band->line_count == 0) return VRXCDL_CHART_BAD_BAND;
    chart_layout layout;
    uint32_t result = chart.layout(margins, 0, bar == 1, layout);
    if (result != kOk) return result;
    if (band->page >= layout.pages.size()) return VRXCDL_CHART_BAD_BAND;
    result = prepare(chart, margins, 0, bar == 1, layout);
    if (result != kOk) return result;
    CDL_TRACE(trace_info, "createtiff_f full patch [%llu]", static_cast<unsigned long long>(layout.count));

    const page_layout& page = layout.pages[band->page];
    const uint64_t lines = layout.page_lines(page);
    if (band->first_line >= lines) return VRXCDL_CHART_BAD_BAND;
    const uint64_t count = std::min<uint64_t>(band->line_count, lines - band->first_line);
    const uint64_t lineBytes = layout.line_bytes();
    const uint64_t total = count * lineBytes;
    if (total > std::numeric_limits<uint32_t>::max()) return VRXCDL_CHART_BAD_BAND;
    if (buffer == nullptr) {
        *bytes = static_cast<uint32_t>(total);
        return kOk;
    }
    line_composer composer(chart, layout, page, true);
    for (uint64_t i = 0; i < count; ++i) composer.compose(band->first_line + i, buffer + i * lineBytes);
    if (layout.bar) {
        CDL_TRACE(trace_info, "createtiff_f:drawing positioning bar");
        CDL_TRACE(trace_info, "createtiff_f:positioning bar comp.");
    }
    // The wedge data describes the whole chart, every page of it.
    chart.record_chart(layout, false);
    *bytes = static_cast<uint32_t>(total);
    CDL_TRACE(trace_info, "createtiff_f tiffdata_rgb_ delete");
    return kOk;
}

}  // namespace cdl
