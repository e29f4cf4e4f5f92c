/*
 * Reads one job configuration file line by line into a GenJobConfig and a list of override pairs,
 * and stops at the first error by printing a message and raising a result code. The current
 * section decides which handler gets a key; the handler checks the value, echoes it, keeps the
 * line and fills the config. An image section can be judged only when it ends, so its required
 * items, plane count and writer mode are worked out at the next header or at the end of the file.
 * Paths are converted, made absolute and test-opened last.
 */
#include "src/ulvogen/job_config.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <set>
#include <string_view>

#include "src/ulvogen/cfg_value_quoting.h"

namespace ulvogen {

// The order must follow ImageFileKey, because HandleImageKey uses the position of the matching
// name as the index into imageFiles. Some names differ by case alone ("ImageFileC", "ImageFilec"),
// so comparisons must respect case.
const char* const kImageFileKeys[kImageFileCount] = {
    "ImageFileCMYK", "ImageFileK",   "ImageFileC",   "ImageFileM",   "ImageFileY",  "ImageFilec",
    "ImageFilem",    "ImageFileRGB", "ImageFileGy",  "ImageFilePgy", "ImageFileR",  "ImageFileG",
    "ImageFileB",    "ImageFilePBK", "ImageFileMBK", "ImageFileCO",  "ImageFileCO2"};

const char* const kPixelDepthKeys[kDepthCount] = {
    "PixelDepthK",  "PixelDepthC",   "PixelDepthM",   "PixelDepthY",   "PixelDepthc",
    "PixelDepthm",  "PixelDepthR",   "PixelDepthG",   "PixelDepthB",   "PixelDepthGy",
    "PixelDepthPgy", "PixelDepthPBK", "PixelDepthMBK", "PixelDepthCO", "PixelDepthCO2"};

// There is no entry for G, so the positions part from those of the depth keys after R: B is 7 here
// and 8 there. An index of one list must not be used in the other.
const char* const kIndexLevelKeys[kIndexLevelCount] = {
    "IndexLevelK",  "IndexLevelC",   "IndexLevelM",   "IndexLevelY",  "IndexLevelc",
    "IndexLevelm",  "IndexLevelR",   "IndexLevelB",   "IndexLevelGy", "IndexLevelPgy",
    "IndexLevelPBK", "IndexLevelMBK", "IndexLevelCO", "IndexLevelCO2"};

// One list serves both ColorSpace and CompressionMode. Values repeat between the two groups (0x2
// is in both), so a number alone does not identify a name.
const SGRasterValueName SGRasterValueNames[13] = {
    {"sgraster_id_val_image_format_row_rgb_multi_level", 0x2},
    {"sgraster_id_val_image_format_row_kcmy_multi_level", 0x3},
    {"sgraster_id_val_image_format_row_inkcolor_index", 0x4},
    {"sgraster_id_val_image_format_row_inkcolor_bi_level", 0x5},
    {"sgraster_id_val_image_format_pixel_rgb_multi_level", 0x12},
    {"sgraster_id_val_image_format_pixel_kcmy_kccmmy_multi_level", 0x13},
    {"sgraster_id_val_image_format_pixel_kcmy_kccmmy_index", 0x14},
    {"sgraster_id_val_image_format_pixel_kcmy_kccmmy_bi_level", 0x15},
    {"sgraster_id_val_compression_none", 0x0},
    {"sgraster_id_val_compression_packbits", 0x2},
    {"sgraster_id_val_compression_seedrow", 0x3},
    {"sgraster_id_val_compression_packbits_seedrow", 0x100},
    {"sgraster_id_val_compression_sgrc", 0x4},
};

namespace {

// Maps from an 8-bit sample to a level. identity and noTable hold the same bytes but are separate
// arrays, so a stored pointer still shows which of them was chosen.
struct LevelTables {
    LevelTable threshold140, steps3, steps4, steps5, steps6, steps16, identity, noTable;

    LevelTables()
    {
        for (int v = 0; v < 256; ++v) {
            threshold140[v] = v >= 140 ? 1 : 0;
            // Divides 0 to 255 into nearly equal steps, rounding down. With 3 steps, 85 gives 255
            // / 256 = 0, 86 gives 258 / 256 = 1 and 255 gives 765 / 256 = 2, so the result stays
            // below the step count.
            steps3[v] = static_cast<uint8_t>(v * 3 / 256);
            steps4[v] = static_cast<uint8_t>(v * 4 / 256);
            steps5[v] = static_cast<uint8_t>(v * 5 / 256);
            steps6[v] = static_cast<uint8_t>(v * 6 / 256);
            steps16[v] = static_cast<uint8_t>(v * 16 / 256);
            identity[v] = static_cast<uint8_t>(v);
            noTable[v] = static_cast<uint8_t>(v);
        }
    }
};

const LevelTables& Tables()
{
    // Built on the first call and kept until the program ends, so the table pointers handed out
    // stay valid and can be compared.
    static const LevelTables tables;
    return tables;
}

}  // namespace

// Null for a count that has no table; ReadIndexLevel turns that into failure -34. It handles 0
// itself before the lookup.
const LevelTable* IndexLevelTable(int value)
{
    switch (value) {
    case 2: return &Tables().threshold140;
    case 3: return &Tables().steps3;
    case 4: return &Tables().steps4;
    case 5: return &Tables().steps5;
    case 6: return &Tables().steps6;
    case 16: return &Tables().steps16;
    default: return nullptr;
    }
}

const LevelTable* IdentityLevelTable()
{
    return &Tables().identity;
}

// DeriveWriterMode stores this for the K level of a one-plane image in colour space 2. Compare the
// pointer, not the bytes, to tell it from the identity table.
const LevelTable* NoTableMarker()
{
    return &Tables().noTable;
}

std::string NormaliseSeparators(const std::string& path)
{
    std::string result = path;
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    return result;
}

namespace {

constexpr const char* kGlobalHeader = "[Global]";
constexpr const char* kUlvoHeader = "[ULVO]";
constexpr const char* kSGRasterHeader = "[SGRaster]";
constexpr const char* kImageHeader = "[Image]";
constexpr const char* kBlanks = " \t";
constexpr const char* kTrailingBlanks = " \t\r\n";

// The single-colour image files and the pixel depth each one needs.
struct SingleFileDepth {
    ImageFileKey file;
    DepthKey depth;
};
// ImageFileRGB and ImageFileCMYK are left out because each needs several depths; CompleteImage
// checks those two itself.
constexpr SingleFileDepth kSingleFileDepths[] = {
    {kFileK, kDepthK},     {kFileC, kDepthC},     {kFileM, kDepthM},     {kFileY, kDepthY},
    {kFilec, kDepthc},     {kFilem, kDepthm},     {kFileGy, kDepthGy},   {kFilePgy, kDepthPgy},
    {kFileR, kDepthR},     {kFileG, kDepthG},     {kFileB, kDepthB},     {kFilePBK, kDepthPBK},
    {kFileMBK, kDepthMBK}, {kFileCO, kDepthCO},   {kFileCO2, kDepthCO2},
};

// None lasts until the first header; keys found there are handled as [Global] keys.
enum class Section { None, Global, Ulvo, SGRaster, Image };

// One accepted line, kept until the file is read: required items are
// looked up among them.
struct ConfigLine {
    int lineNumber = 0;
    std::string text;
    std::string key;
    std::string valueText;
    int32_t value = 0;
};

std::string_view Trim(std::string_view text)
{
    const size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    const size_t end = text.find_last_not_of(kTrailingBlanks);
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool IsDecimal(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decimal digits, or "0x"/"0X" and hexadecimal digits; the value is taken
// as an unsigned 32-bit number (too large a number reads as 0xFFFFFFFF).
bool ParseNumber(std::string_view text, uint32_t& value, bool& hex)
{
    hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string_view digits = hex ? text.substr(2) : text;
    if (digits.empty()) return false;
    uint64_t accumulated = 0;
    for (char c : digits) {
        if (hex ? !IsHexDigit(c) : (c < '0' || c > '9')) return false;
        // Setting bit 0x20 turns 'A' to 'F' into lower case, so both cases give 10 to 15.
        const int digit = (c >= '0' && c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10;
        accumulated = accumulated * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Past 32 bits the sum is held at 0x1FFFFFFFF. More digits then keep it above the limit
        // without overflowing 64 bits, while the loop goes on checking the remaining characters.
        if (accumulated > 0xFFFFFFFFull) accumulated = 0x1FFFFFFFFull;
    }
    value = accumulated > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(accumulated);
    return true;
}

// Unlike in ParseNumber, too large a number is an error here: 2147483647 passes, 2147483648 fails.
// Checking after each digit keeps the 64-bit sum from overflowing on long input. On failure value
// is left unchanged.
bool ParseSmallDecimal(std::string_view digits, int32_t& value)
{
    if (!IsDecimal(digits)) return false;
    int64_t accumulated = 0;
    for (char c : digits) {
        accumulated = accumulated * 10 + (c - '0');
        if (accumulated > INT32_MAX) return false;
    }
    value = static_cast<int32_t>(accumulated);
    return true;
}

// One reader serves one file. It keeps references, so the objects passed in must outlive it. The
// handlers write straight into config_, so a failure can leave the config partly filled.
class CfgFileReader {
public:
    CfgFileReader(GenJobConfig& config, std::vector<OverridePair>& overrides, bool& vendorCmdGiven,
                  const std::string& defaultOutPath, const GenDiagnostics& diag)
        : config_(config), overrides_(overrides), vendorCmdGiven_(vendorCmdGiven),
          defaultOutPath_(defaultOutPath), diag_(diag)
    {
    }

    void Run(const std::string& fullPath);

private:
    bool ReadLine(FILE* file, std::string& line);
    void HandleLine(const std::string& asRead);
    void EnterSection(Section next, const char* header);
    void HandleKey(const std::string& key, const std::string& value);
    void HandleGlobalKey(const std::string& key, const std::string& value);
    void HandleUlvoKey(const std::string& key, const std::string& value);
    void HandleSGRasterKey(const std::string& key, const std::string& value);
    void HandleImageKey(const std::string& key, const std::string& value);
    void CompleteImage();
    void FinishFile();

    [[noreturn]] void FailLine(int32_t code);
    void RequireItem(const char* name, size_t fromLine);
    bool Repeated(std::set<std::string>& given, const std::string& field);
    void Keep(const std::string& key, const std::string& valueText, int32_t value);

    void ReadText(const std::string& key, const std::string& value, std::set<std::string>& given,
                  std::string& field);
    int32_t ReadNumber(const std::string& key, const std::string& value,
                       std::set<std::string>& given, int32_t emptyCode, int32_t badCode);
    int32_t ReadNumberOrName(const std::string& key, const std::string& value,
                             std::set<std::string>& given);
    void ReadPosition(const std::string& key, const std::string& value, int32_t& field,
                      int32_t& sign);
    void ReadOffset(const std::string& key, const std::string& value, const std::string& fieldName,
                    int32_t& field, int32_t& sign);
    void ReadIndexLevel(const std::string& key, const std::string& value, IndexLevelKey level);

    ImageSection& CurrentImage() { return config_.images.back(); }

    GenJobConfig& config_;
    std::vector<OverridePair>& overrides_;
    bool& vendorCmdGiven_;
    const std::string& defaultOutPath_;
    const GenDiagnostics& diag_;

    // Headers and items in file order; RequireItem searches them from a section's header onwards.
    std::vector<ConfigLine> lines_;
    int lineNumber_ = 0;
    std::string asRead_;
    Section section_ = Section::None;
    bool inComment_ = false;
    // An index into lines_, not a line number.
    size_t sectionHeaderLine_ = 0;
    // Set by an [Image] header and cleared by the first key after it, which is when the image is
    // added. A header without keys therefore adds no image.
    bool imagePending_ = false;
    bool imageOpen_ = false;
    // True once the section has chosen a level table, which stops it from inheriting the first
    // image's settings.
    bool imageLevelChosen_ = false;
    bool sgRasterSeen_ = false;
    bool imageSeen_ = false;
    // Set when [SGRaster] comes first or directly after [Global], with no [ULVO] section in
    // between.
    bool useDefaultOut_ = false;
    bool echoedGlobal_ = false;
    bool echoedUlvo_ = false;
    // Shared by [Global], [ULVO] and [SGRaster] and never cleared, so returning to a section does
    // not allow a key to be given again.
    std::set<std::string> globalGiven_;
    std::set<std::string> imageGiven_;
};

void CfgFileReader::Run(const std::string& fullPath)
{
    FILE* file = std::fopen(fullPath.c_str(), "rb");
    if (file == nullptr) {
        PrintError(diag_, "ERROR!: Can't open file \"%s\"\n", fullPath.c_str());
        RaiseCode(-3);
    }
    // Closes the file also when a handler raises a failure.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, &std::fclose);

    PrintOut(diag_, "----------------------------------------------------------------------\n");
    PrintOut(diag_, "The Parameters you set are...\n");

    std::string line;
    while (ReadLine(file, line)) {
        ++lineNumber_;
        // A UTF-8 byte order mark would keep the first header or key from matching. It is removed
        // before asRead_ is set, so messages do not show it either.
        if (lineNumber_ == 1 && StartsWith(line, "\xEF\xBB\xBF")) line.erase(0, 3);
        asRead_ = line;
        HandleLine(line);
    }
    FinishFile();
}

// A line ends at LF, at CR or at a CR LF pair, so files written with either
// line end give the same line numbers. Longer lines keep their first bytes.
bool CfgFileReader::ReadLine(FILE* file, std::string& line)
{
    // False only when nothing was left to read: a last line without a line end is still delivered,
    // and a line end at the very end of the file adds no empty line.
    line.clear();
    bool readAny = false;
    int c;
    while ((c = std::getc(file)) != EOF) {
        readAny = true;
        if (c == '\n') return true;
        if (c == '\r') {
            const int next = std::getc(file);
            // The byte after a CR is read only to swallow an LF; another byte belongs to the next
            // line and is put back.
            if (next != '\n' && next != EOF) std::ungetc(next, file);
            return true;
        }
        if (line.size() < kLineCapacity) line.push_back(static_cast<char>(c));
    }
    return readAny;
}

void CfgFileReader::FailLine(int32_t code)
{
    PrintError(diag_, "INVALID VALUE OF ITEM!: line %d.\n", lineNumber_);
    PrintError(diag_, "%s\n", asRead_.c_str());
    RaiseCode(code);
}

void CfgFileReader::HandleLine(const std::string& asRead)
{
    // Only a line without any characters is skipped here. Outside a comment, a line of blanks goes
    // on and fails with -4, as it has no "=".
    if (asRead.empty()) return;
    std::string_view line = Trim(asRead);

    if (inComment_) {
        if (StartsWith(line, "*/")) {
            inComment_ = false;
        } else if (StartsWith(line, "/*")) {
            FailLine(-11);
        }
        return;
    }
    if (StartsWith(line, "/*")) {
        inComment_ = true;
        return;
    }
    // Must come before the cut below, which would leave such a line empty and fail it with -4.
    if (!line.empty() && line.front() == '#') return;
    // A "#" between quotes belongs to the value (paths may hold one).
    const size_t comment = FindCfgCommentStart(line);
    if (comment != std::string_view::npos) line = Trim(line.substr(0, comment));

    if (line == kGlobalHeader) return EnterSection(Section::Global, kGlobalHeader);
    if (line == kUlvoHeader) return EnterSection(Section::Ulvo, kUlvoHeader);
    if (line == kSGRasterHeader) return EnterSection(Section::SGRaster, kSGRasterHeader);
    if (line == kImageHeader) return EnterSection(Section::Image, kImageHeader);

    // The first "=" splits the line, so a value may hold more of them: a=b=c gives key a and value
    // b=c.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) FailLine(-4);
    const std::string key(Trim(line.substr(0, equals)));
    const std::string value(Trim(line.substr(equals + 1)));
    // ReadPosition, ReadOffset and HandleUlvoKey rely on this: they look at the first character of
    // the value without checking for an empty one.
    if (key.empty() || value.empty()) FailLine(-4);
    HandleKey(key, value);
}

void CfgFileReader::Keep(const std::string& key, const std::string& valueText, int32_t value)
{
    try {
        lines_.push_back(ConfigLine{lineNumber_, asRead_, key, valueText, value});
    } catch (const std::bad_alloc&) {
        ULVOGEN_MEMORY_ERROR(diag_, "theWorkingCFGFileP: memory error", ENOMEM);
        RaiseCode(-6);
    }
}

// Finishes the section being left, then checks that the new one may follow it. [SGRaster] may
// stand without [Global] and [ULVO], whose headings are then echoed for it, whereas [Image] needs
// [SGRaster] or another [Image] directly before it.
void CfgFileReader::EnterSection(Section next, const char* header)
{
    const Section previous = section_;
    // Has to run before the new header is kept: CompleteImage searches from sectionHeaderLine_ to
    // the end of lines_, so that index must still point to the image's own header.
    if (previous == Section::Image && imageOpen_) CompleteImage();

    switch (next) {
    case Section::Global:
        PrintOut(diag_, "[Global]\n");
        echoedGlobal_ = true;
        break;
    case Section::Ulvo:
        PrintOut(diag_, "[ULVO]\n");
        echoedUlvo_ = true;
        break;
    case Section::SGRaster:
        if (previous == Section::None) {
            PrintOut(diag_, "[Global]\n[ULVO]\n");
            useDefaultOut_ = true;
        } else if (previous == Section::Global) {
            PrintOut(diag_, "[ULVO]\n");
            useDefaultOut_ = true;
        }
        echoedGlobal_ = echoedUlvo_ = true;
        PrintOut(diag_, "[SGRaster]\n");
        sgRasterSeen_ = true;
        break;
    case Section::Image:
        if (previous == Section::SGRaster) {
            RequireItem("GraphicsResolutionH", sectionHeaderLine_);
            RequireItem("GraphicsResolutionV", sectionHeaderLine_);
        } else if (previous != Section::Image) {
            if (previous != Section::Ulvo) PrintOut(diag_, "[Global]\n[ULVO]\n");
            PrintError(diag_, "SECTION NOT FOUND!: The section \"%s\" cannot be omitted.\n",
                       kSGRasterHeader);
            RaiseCode(-5);
        }
        PrintOut(diag_, "[Image]\n");
        imageSeen_ = true;
        imagePending_ = true;
        break;
    case Section::None:
        break;
    }

    section_ = next;
    Keep(header, std::to_string(lineNumber_), lineNumber_);
    sectionHeaderLine_ = lines_.size() - 1;
}

void CfgFileReader::HandleKey(const std::string& key, const std::string& value)
{
    switch (section_) {
    case Section::None:
    case Section::Global: HandleGlobalKey(key, value); break;
    case Section::Ulvo: HandleUlvoKey(key, value); break;
    case Section::SGRaster: HandleSGRasterKey(key, value); break;
    case Section::Image: HandleImageKey(key, value); break;
    }
}

bool CfgFileReader::Repeated(std::set<std::string>& given, const std::string& field)
{
    return !given.insert(field).second;
}

// Text items must be quoted. Wrong quoting gives -28; a repeated key and an empty value share -27.
// The field is set last, so a rejected value never reaches it.
void CfgFileReader::ReadText(const std::string& key, const std::string& value,
                             std::set<std::string>& given, std::string& field)
{
    if (Repeated(given, key)) FailLine(-27);
    std::string text;
    if (!UnquoteCfgValue(value, text)) FailLine(-28);
    if (text.empty()) FailLine(-27);
    PrintOut(diag_, "%s=\"%s\"\n", key.c_str(), text.c_str());
    Keep(key, value, 0);
    field = text;
}

int32_t CfgFileReader::ReadNumber(const std::string& key, const std::string& value,
                                  std::set<std::string>& given, int32_t emptyCode, int32_t badCode)
{
    if (Repeated(given, key)) FailLine(emptyCode);
    uint32_t number = 0;
    bool hex = false;
    if (!ParseNumber(value, number, hex)) FailLine(badCode);
    // Numbers above 2147483647 turn negative. 0xFFFFFFFF and anything larger become -1, which
    // RequireItem refuses.
    const int32_t parsed = static_cast<int32_t>(number);
    if (hex) {
        PrintOut(diag_, "%s=0x%08X\n", key.c_str(), number);
    } else {
        PrintOut(diag_, "%s=%d\n", key.c_str(), parsed);
    }
    Keep(key, value, parsed);
    return parsed;
}

// Numbers go through ReadNumber, which does the echo and the record. Other text must match a name
// exactly or fails with -33: "sgraster_id_val_compression_packbits_seedrow" gives 256. A repeated
// key gives -32 in both forms.
int32_t CfgFileReader::ReadNumberOrName(const std::string& key, const std::string& value,
                                        std::set<std::string>& given)
{
    uint32_t number = 0;
    bool hex = false;
    if (ParseNumber(value, number, hex)) return ReadNumber(key, value, given, -32, -32);
    if (Repeated(given, key)) FailLine(-32);
    for (const auto& entry : SGRasterValueNames) {
        if (value == entry.name) {
            PrintOut(diag_, "%s=%s (=0x%08X)\n", key.c_str(), value.c_str(),
                     static_cast<uint32_t>(entry.value));
            Keep(key, value, entry.value);
            return entry.value;
        }
    }
    FailLine(-33);
}

// The sign is returned separately because the value cannot always show it: "+5" gives 5 and 1, "5"
// gives 5 and 0, "-5" gives -5 and -1, "-0" gives 0 and -1. A sign without digits fails with -16.
void CfgFileReader::ReadPosition(const std::string& key, const std::string& value, int32_t& field,
                                 int32_t& sign)
{
    if (Repeated(imageGiven_, key)) FailLine(-15);
    int32_t recordedSign = 0;
    std::string_view digits = value;
    if (digits.front() == '+' || digits.front() == '-') {
        recordedSign = digits.front() == '+' ? 1 : -1;
        digits.remove_prefix(1);
    }
    int32_t magnitude = 0;
    if (!ParseSmallDecimal(digits, magnitude)) FailLine(-16);
    field = recordedSign < 0 ? -magnitude : magnitude;
    sign = recordedSign;
    PrintOut(diag_, recordedSign > 0 ? "%s=+%d\n" : "%s=%d\n", key.c_str(), field);
    Keep(key, value, field);
}

// Only an optional "+" is accepted, so "-3" fails with -18. Repeats are tracked under fieldName
// instead of key, which lets YOffsetC appear twice in a section, once for each of its two fields.
void CfgFileReader::ReadOffset(const std::string& key, const std::string& value,
                               const std::string& fieldName, int32_t& field, int32_t& sign)
{
    if (Repeated(imageGiven_, fieldName)) FailLine(-17);
    std::string_view digits = value;
    const bool plus = digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    int32_t magnitude = 0;
    if (!ParseSmallDecimal(digits, magnitude)) FailLine(-18);
    field = magnitude;
    sign = plus ? 1 : 0;
    PrintOut(diag_, plus ? "%s=+%d\n" : "%s=%d\n", key.c_str(), field);
    Keep(key, value, field);
}

// Repeats are not refused; the last non-zero value wins. 0 leaves the entry as it was and does not
// count as a choice, and 7 has no table and fails with -34. The echo comes before the check, so a
// bad value is echoed too.
void CfgFileReader::ReadIndexLevel(const std::string& key, const std::string& value,
                                   IndexLevelKey level)
{
    PrintOut(diag_, "%s=%s\n", key.c_str(), value.c_str());
    int32_t number = -1;
    if (!ParseSmallDecimal(value, number)) FailLine(-34);
    if (number != 0) {
        const LevelTable* table = IndexLevelTable(number);
        if (table == nullptr) FailLine(-34);
        CurrentImage().indexLevels[level] = table;
        imageLevelChosen_ = true;
    }
    Keep(key, value, number);
}

void CfgFileReader::HandleGlobalKey(const std::string& key, const std::string& value)
{
    if (key == "OutFilePath") return ReadText(key, value, globalGiven_, config_.outFilePath);
    if (key == "SendDataFile") return ReadText(key, value, globalGiven_, config_.sendDataFile);
    if (key == "ImageProcessingFile") {
        // A fresh set for each line lets this key repeat; each use adds one more table file, in
        // file order.
        std::set<std::string> unused;
        std::string path;
        ReadText(key, value, unused, path);
        config_.tableFiles.push_back(path);
        return;
    }
    if (key == "SplitDataSize") {
        // Values of 2147483648 and more also arrive as negative numbers: 3000000000 reads as
        // -1294967296.
        const int32_t size = ReadNumber(key, value, globalGiven_, -30, -31);
        // A negative chunk size would give chunks that all claim to be the last.
        if (size < 0) FailLine(-31);
        config_.splitDataSize = size;
        return;
    }
    PrintError(diag_, "UNKNOWN ITEM!: line %d.\n", lineNumber_);
    PrintError(diag_, "%s\n", asRead_.c_str());
    RaiseCode(-12);
}

void CfgFileReader::HandleUlvoKey(const std::string& key, const std::string& value)
{
    // The names must stand in template order, since the position found is the index into
    // templates. Keys that match none of them become override pairs.
    static const char* const kTemplateKeys[kTemplateCount] = {
        "StartJobXmlFile", "SetJobConfigurationXmlFile", "SetConfigurationXmlFile",
        "VendorCmdXmlFile", "SendDataXmlFile", "EndJobXmlFile"};
    for (int type = 0; type < kTemplateCount; ++type) {
        if (key == kTemplateKeys[type]) {
            ReadText(key, value, globalGiven_, config_.templates[type]);
            if (type == kVendorCmd) vendorCmdGiven_ = true;
            return;
        }
    }

    // The value may be quoted or bare. Unlike in ReadText, "" is accepted and gives a pair with an
    // empty text. Repeated keys are not refused; each adds its own pair, in file order.
    std::string overrideValue = value;
    if (value.front() == '"' && !UnquoteCfgValue(value, overrideValue)) FailLine(-28);
    // Dropping a pair would print the job with a template value the job
    // configuration meant to replace, so a full table fails the job.
    if (overrides_.size() >= kMaxOverridePairs) {
        PrintError(diag_, "ERROR!: More than %zu items in the section \"%s\": line %d.\n",
                   kMaxOverridePairs, kUlvoHeader, lineNumber_);
        RaiseCode(-7);
    }
    try {
        overrides_.push_back(OverridePair{key, overrideValue});
    } catch (const std::bad_alloc&) {
        ULVOGEN_MEMORY_ERROR(diag_, "parseParameter(): memory error", ENOMEM);
        RaiseCode(-7);
    }
    PrintOut(diag_, "%s=%s\n", key.c_str(), value.c_str());
    Keep(key, value, 0);
}

// The code for an unknown item tells the section: -12 for [Global], -13 here, -14 for [Image].
// [ULVO] has none, because other names are override pairs there.
void CfgFileReader::HandleSGRasterKey(const std::string& key, const std::string& value)
{
    if (key == "GraphicsResolutionH") {
        config_.resolutionH = ReadNumber(key, value, globalGiven_, -30, -31);
    } else if (key == "GraphicsResolutionV") {
        config_.resolutionV = ReadNumber(key, value, globalGiven_, -30, -31);
    } else if (key == "PrintableWidthInPixel") {
        config_.printableWidth = ReadNumber(key, value, globalGiven_, -30, -31);
    } else {
        PrintError(diag_, "UNKNOWN ITEM!: line %d.\n", lineNumber_);
        PrintError(diag_, "%s\n", asRead_.c_str());
        RaiseCode(-13);
    }
}

void CfgFileReader::HandleImageKey(const std::string& key, const std::string& value)
{
    // The image is added at its first key. Clearing imageGiven_ lets it set the same keys as the
    // image before it.
    if (imagePending_) {
        config_.images.emplace_back();
        imagePending_ = false;
        imageOpen_ = true;
        imageLevelChosen_ = false;
        imageGiven_.clear();
    }
    ImageSection& image = CurrentImage();

    if (key == "StartingPositionX") return ReadPosition(key, value, image.startX, image.startXSign);
    if (key == "StartingPositionY") return ReadPosition(key, value, image.startY, image.startYSign);
    if (key == "YOffset") return ReadOffset(key, value, key, image.yOffset, image.yOffsetSign);
    if (key == "YOffsetC") {
        // While both positions are -1 the value goes to the "before" field, otherwise to "after".
        // The order of lines matters: a position read earlier in the section can change which
        // field is filled.
        if (image.startX == -1 && image.startY == -1) {
            return ReadOffset(key, value, "YOffsetC(before)", image.yOffsetCBefore,
                              image.yOffsetCBeforeSign);
        }
        return ReadOffset(key, value, "YOffsetC(after)", image.yOffsetCAfter,
                          image.yOffsetCAfterSign);
    }
    for (int file = 0; file < kImageFileCount; ++file) {
        if (key == kImageFileKeys[file]) return ReadText(key, value, imageGiven_, image.imageFiles[file]);
    }
    if (key == "ColorSpace") {
        // Fills every level, so an IndexLevel item read earlier in the section is overwritten; it
        // has to come after ColorSpace=4 to take effect.
        if (value == "4") image.indexLevels.fill(IdentityLevelTable());
        image.colorSpace = ReadNumberOrName(key, value, imageGiven_);
        return;
    }
    if (key == "CompressionMode") {
        image.compressionMode = ReadNumberOrName(key, value, imageGiven_);
        return;
    }
    if (key == "NumOfPlanes") {
        image.numOfPlanes = ReadNumber(key, value, imageGiven_, -30, -31);
        return;
    }
    for (int depth = 0; depth < kDepthCount; ++depth) {
        if (key == kPixelDepthKeys[depth]) {
            image.pixelDepths[depth] = ReadNumber(key, value, imageGiven_, -30, -31);
            return;
        }
    }
    for (int level = 0; level < kIndexLevelCount; ++level) {
        if (key == kIndexLevelKeys[level]) {
            return ReadIndexLevel(key, value, static_cast<IndexLevelKey>(level));
        }
    }
    PrintError(diag_, "UNKNOWN ITEM!: line %d.\n", lineNumber_);
    PrintError(diag_, "%s\n", asRead_.c_str());
    RaiseCode(-14);
}

// Only the first line with that name counts. A value of -1 fails with -35 and a missing line with
// -36. Other values pass, 0 included, so a depth of 0 is left to the plane count check.
void CfgFileReader::RequireItem(const char* name, size_t fromLine)
{
    for (size_t i = fromLine; i < lines_.size(); ++i) {
        if (lines_[i].key != name) continue;
        if (lines_[i].value == -1) {
            PrintError(diag_, "INVALID VALUE OF ITEM!: line %d.\n", lines_[i].lineNumber);
            PrintError(diag_, "%s\n", lines_[i].text.c_str());
            RaiseCode(-35);
        }
        return;
    }
    PrintError(diag_, "REQUIRED ITEM NOT FOUND!: The item \"%s\" must be set.\n", name);
    RaiseCode(-36);
}

namespace {

bool OneOf(int32_t value, std::initializer_list<int32_t> allowed)
{
    for (int32_t candidate : allowed) {
        if (candidate == value) return true;
    }
    return false;
}

// The mode is family * 1000 + compression: colour space 3 with four planes and compression 2 gives
// 4002. The allowed compressions stay below 1000, so families cannot collide. -1 means that no
// mode fits; CompleteImage stores it without failing.
int32_t DeriveWriterMode(ImageSection& image)
{
    const auto given = [&](std::initializer_list<DepthKey> keys) {
        for (DepthKey key : keys) {
            if (image.pixelDepths[key] < 1) return false;
        }
        return true;
    };
    const int32_t compression = image.compressionMode;
    const auto mode = [&](int32_t family, std::initializer_list<int32_t> allowed) {
        return OneOf(compression, allowed) ? family * 1000 + compression : -1;
    };
    const int32_t space = image.colorSpace;
    const int32_t planes = image.numOfPlanes;

    if (space == 2 && planes == 1) {
        // A K depth of 8, 10 or 12 replaces the K level, even one chosen by IndexLevelK.
        if (OneOf(image.pixelDepths[kDepthK], {8, 10, 12})) image.indexLevels[kLevelK] = NoTableMarker();
        return mode(2, {0, 2, 3, 256});
    }
    if (space == 2 && planes == 3) return mode(3, {0, 2, 3, 4, 256});
    if (OneOf(space, {3, 4, 5, 0x13, 0x14, 0x15})) {
        // For 0x13 to 0x15 CompleteImage admits only NumOfPlanes 1, so the depths decide: K, C, M
        // and Y given with one plane lead to family 4. The six-colour test must come first,
        // because six given depths also pass the tests for four and for K alone.
        if (planes == 6 || given({kDepthK, kDepthC, kDepthM, kDepthY, kDepthc, kDepthm})) {
            return mode(5, {0, 2, 3, 256});
        }
        if (planes == 4 || given({kDepthK, kDepthC, kDepthM, kDepthY})) return mode(4, {0, 2, 3, 4, 256});
        if (planes == 11 || given({kDepthK, kDepthC, kDepthM, kDepthY, kDepthc, kDepthm, kDepthGy,
                                   kDepthPgy, kDepthR, kDepthG, kDepthB})) {
            return mode(4, {0, 2, 3, 256});
        }
        if (planes == 1 || given({kDepthK})) return mode(1, {0, 2, 3, 4, 256});
        if (OneOf(planes, {5, 8, 12, 13})) return mode(4, {0, 2, 3, 4, 256});
    }
    return -1;
}

}  // namespace

// Inheritance comes first, since the depth, plane and mode steps after it must see the inherited
// values.
void CfgFileReader::CompleteImage()
{
    imageOpen_ = false;
    ImageSection& image = CurrentImage();
    const size_t headerLine = sectionHeaderLine_;

    if (config_.images.size() > 1) {
        const ImageSection& first = config_.images.front();
        // A later image takes over the first one's settings only when it sets none of its own.
        // Setting just CompressionMode, for instance, leaves ColorSpace at -1, which fails below.
        bool setsNothing = image.colorSpace == -1 && image.compressionMode == -1 &&
                           image.numOfPlanes == -1 && !imageLevelChosen_;
        for (int32_t depth : image.pixelDepths) setsNothing = setsNothing && depth == -1;
        if (setsNothing) {
            image.colorSpace = first.colorSpace;
            image.numOfPlanes = first.numOfPlanes;
            image.compressionMode = first.compressionMode;
            image.pixelDepths = first.pixelDepths;
            image.indexLevels = first.indexLevels;
        }
        // Compression and index levels are not compared, so an image with another compression can
        // still count as the same as the first.
        image.sameAsFirst = image.colorSpace == first.colorSpace &&
                            image.numOfPlanes == first.numOfPlanes &&
                            image.pixelDepths == first.pixelDepths;
    } else {
        RequireItem("ColorSpace", headerLine);
        RequireItem("NumOfPlanes", headerLine);
        RequireItem("CompressionMode", headerLine);
    }

    const auto& depths = image.pixelDepths;
    // RequireItem is called only when a depth is below 1. Inherited depths have no line under this
    // header, so searching for them without this test would fail a good image with -36.
    if (!image.imageFiles[kFileRGB].empty() &&
        (depths[kDepthR] < 1 || depths[kDepthG] < 1 || depths[kDepthB] < 1)) {
        for (DepthKey key : {kDepthR, kDepthG, kDepthB}) RequireItem(kPixelDepthKeys[key], headerLine);
    }
    if (!image.imageFiles[kFileCMYK].empty() &&
        (depths[kDepthK] < 1 || depths[kDepthC] < 1 || depths[kDepthM] < 1 || depths[kDepthY] < 1)) {
        for (DepthKey key : {kDepthK, kDepthC, kDepthM, kDepthY}) {
            RequireItem(kPixelDepthKeys[key], headerLine);
        }
    }
    for (const auto& single : kSingleFileDepths) {
        if (!image.imageFiles[single.file].empty() && depths[single.depth] < 1) {
            RequireItem(kPixelDepthKeys[single.depth], headerLine);
        }
    }

    int32_t planeCount = 0;
    for (int32_t depth : depths) planeCount += depth >= 1 ? 1 : 0;
    const int32_t space = image.colorSpace;
    const int32_t planes = image.numOfPlanes;
    // ColorSpace 3 with NumOfPlanes 4 needs exactly four depths of 1 or more; three give -19. For
    // 0x12 the depths are counted against 3, because NumOfPlanes itself must be 1 there.
    if ((space >= 2 && space <= 5 && planeCount != planes) || (space == 0x12 && planeCount != 3)) {
        PrintError(diag_,
                   "INVALID VALUE OF ITEM!: The NumOfPlanes and the number of non zero "
                   "PixelDepthXXX does not match.\nNumOfPlanes=%d, the number of PixelDepthXXX=%d\n",
                   planes, planeCount);
        RaiseCode(space == 0x12 ? -20 : -19);
    }

    // A ColorSpace that was never set (-1) falls through to the last branch and gives -26.
    int32_t combinationCode = 0;
    if (space == 2) {
        if (!OneOf(planes, {1, 3})) combinationCode = -22;
    } else if (space == 3) {
        if (!OneOf(planes, {4, 6})) combinationCode = -23;
    } else if (space == 4 || space == 5) {
        if (!OneOf(planes, {1, 4, 5, 8, 12, 13})) combinationCode = -24;
    } else if (space >= 0x12 && space <= 0x15) {
        if (planes != 1) combinationCode = -25;
    } else {
        combinationCode = -26;
    }
    if (combinationCode != 0) {
        PrintError(diag_,
                   "INVALID VALUE OF ITEM!: The combination of following values are invalid.\n"
                   "ColorSpace=%d, NumOfPlanes=%d\n",
                   space, planes);
        RaiseCode(combinationCode);
    }

    image.writerMode = DeriveWriterMode(image);
}

namespace {

// "./" parts are dropped and each "../" climbs one folder of `folder`.
std::string MakeAbsolute(const std::string& folder, const std::string& relative)
{
    // folder "/jobs/a" with "../img/k.raw" gives "/jobs/img/k.raw". The folder must not end in a
    // slash, or the first "../" would remove only that slash. Climbing past the top leaves an
    // empty base, so the result starts at the root. Dot parts after the first folder name are
    // kept.
    std::string base = folder;
    std::string_view rest = relative;
    for (;;) {
        if (StartsWith(rest, "./")) {
            rest.remove_prefix(2);
        } else if (StartsWith(rest, "../")) {
            rest.remove_prefix(3);
            const size_t slash = base.rfind('/');
            base.erase(slash == std::string::npos ? 0 : slash);
        } else {
            break;
        }
    }
    return base + "/" + std::string(rest);
}

bool CanOpen(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

// The order counts: separators are converted before the test for an absolute path, which looks
// only for "/", and files are opened last, when their paths are final.
void CfgFileReader::FinishFile()
{
    if (inComment_) FailLine(-8);

    // With a SendDataFile the [SGRaster] and [Image] sections may be missing, and an image still
    // open at the end of the file is neither completed nor checked.
    const bool sendDataFileGiven = !config_.sendDataFile.empty();
    if (!sgRasterSeen_ && !sendDataFileGiven) {
        if (!echoedGlobal_) PrintOut(diag_, "[Global]\n");
        if (!echoedUlvo_) PrintOut(diag_, "[ULVO]\n");
        PrintError(diag_, "SECTION NOT FOUND!: The section \"%s\" cannot be omitted.\n", kSGRasterHeader);
        RaiseCode(-9);
    }
    if (sgRasterSeen_ && !imageSeen_ && !sendDataFileGiven) {
        PrintError(diag_, "SECTION NOT FOUND!: The section \"%s\" cannot be omitted.\n", kImageHeader);
        RaiseCode(-10);
    }
    if (imageOpen_ && !sendDataFileGiven) CompleteImage();

    // The pointers stay valid because none of the vectors in config_ grows below. Templates and
    // the send data file are not in the list, so they keep the text given in the file.
    std::vector<std::string*> paths;
    for (auto& table : config_.tableFiles) paths.push_back(&table);
    paths.push_back(&config_.outFilePath);
    for (auto& image : config_.images) {
        for (auto& file : image.imageFiles) paths.push_back(&file);
    }
    for (std::string* path : paths) {
        if (path->find('\\') == std::string::npos) continue;
        const std::string converted = NormaliseSeparators(*path);
        PrintError(diag_, "\nConverting directory separator...\n%s\n->\n%s\n", path->c_str(),
                   converted.c_str());
        *path = converted;
    }
    for (std::string* path : paths) {
        if (!path->empty() && path->front() != '/') *path = MakeAbsolute(config_.cfgFolder, *path);
    }
    // Comes after the step above, so the default is used just as the caller passed it. An
    // OutFilePath from the file takes precedence.
    if (useDefaultOut_ && config_.outFilePath.empty()) config_.outFilePath = defaultOutPath_;

    for (const auto& table : config_.tableFiles) {
        if (!CanOpen(table)) {
            PrintError(diag_, "ERROR!: Can't open file \"%s\"\n", table.c_str());
            RaiseCode(-39);
        }
    }
    for (const auto& image : config_.images) {
        for (const auto& file : image.imageFiles) {
            if (!file.empty() && !CanOpen(file)) {
                PrintError(diag_, "ERROR!: Can't open file \"%s\"\n", file.c_str());
                RaiseCode(-40);
            }
        }
    }
}

}  // namespace

// Errors leave as a GenFailure. Pairs already in overrides count towards the limit, and
// vendorCmdGiven is only ever set to true, so the caller has to start it as false.
void parseParameter(const std::string& fullPath, const std::string& defaultOutPath,
                    GenJobConfig& config, std::vector<OverridePair>& overrides,
                    bool& vendorCmdGiven, const GenDiagnostics& diag)
{
    CfgFileReader reader(config, overrides, vendorCmdGiven, defaultOutPath, diag);
    reader.Run(fullPath);
}

}  // namespace ulvogen
