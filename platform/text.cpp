/*
 * Converts text between UTF-8, UTF-16 and the Windows code pages, and measures and cuts UTF-8.
 * DecodeUtf8 is the shared base: its callers walk the text with a position that it moves on by at
 * least one byte, so their loops end on any input. Code page conversion goes three ways: UTF-8 is
 * checked and repaired by way of UTF-16, the two single-byte pages use tables, and the others go
 * through iconv. Loss is gathered in a flag, which the strict forms turn into nullopt.
 */
#include "platform/text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <vector>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at `pos`; on ill-formed input returns U+FFFD and
// advances past the maximal ill-formed subpart (at least one byte).
char32_t DecodeUtf8(std::string_view text, size_t& pos, bool& bad)
{
    // The caller must pass `pos` inside the text. The cast matters where char is signed, since
    // bytes from 0x80 up would compare as negative.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    bad = false;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = 0;
    char32_t value = 0;
    // Bounds for the next continuation byte. Some leads narrow them for the second byte only.
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 are left out: they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
        // Below 0xA0 the form would be overlong; after 0xED, a byte above 0x9F would encode a
        // surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        value = lead & 0x07;
        // Below 0x90 the form would be overlong; after 0xF4, a byte above 0x8F would pass
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++pos;
        bad = true;
        return kReplacement;
    }
    size_t i = pos + 1;
    for (int k = 0; k < extra; ++k, ++i) {
        if (i >= text.size() || byte(i) < low || byte(i) > high) {
            // The byte that does not fit is not consumed, as it may start a character: E2 82 41
            // gives one U+FFFD and then "A".
            pos = i;
            bad = true;
            return kReplacement;
        }
        // Each byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
        value = (value << 6) | (byte(i) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    pos = i;
    return value;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // Surrogates are not checked here, so callers must have replaced them. U+20AC takes the
    // three-byte branch and gives E2 82 AC.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

const char* IconvName(CodePage codePage)
{
    switch (codePage) {
    case CodePage::Cp932: return "CP932";
    case CodePage::Cp936: return "CP936";
    case CodePage::Cp949: return "CP949";
    case CodePage::Cp1251: return "CP1251";
    case CodePage::Cp1252: return "CP1252";
    case CodePage::Gb18030: return "GB18030";
    case CodePage::Utf8: return "UTF-8";
    }
    return "UTF-8";
}

bool IsSingleByte(CodePage codePage)
{
    return codePage == CodePage::Cp1251 || codePage == CodePage::Cp1252;
}

// Windows maps the few bytes its single-byte tables leave undefined to the
// C1 control with the same number (0x81 ↔ U+0081); iconv refuses them.
// Building the whole table once from iconv plus that rule gives Windows'
// behaviour in both directions.
const std::array<char32_t, 256>& SingleByteTable(CodePage codePage)
{
    static const auto build = [](CodePage page) {
        std::array<char32_t, 256> table{};
        // Naming the byte order keeps iconv from writing a byte order mark, which would fill the
        // four bytes meant for the character.
        iconv_t cd = iconv_open("UTF-32LE", IconvName(page));
        for (unsigned b = 0; b < 256; ++b) {
            // The byte's own number is the default. It stays for ASCII, for bytes iconv refuses,
            // and for the whole table if the converter does not open.
            table[b] = b;
            if (b < 0x80 || cd == reinterpret_cast<iconv_t>(-1)) continue;
            char in = static_cast<char>(b);
            unsigned char out[4] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = 4;
            // Clears what a refused byte may have left in the converter.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // No room left means exactly one code point was written. For 0x80 in CP1252 the bytes
            // AC 20 00 00 make 0x20AC.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == 0)
                table[b] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        return table;
    };
    // Both tables are built on the first call, whichever page is asked for, and initialised once
    // even with several threads. Any page but Cp1251 gets the Cp1252 table, so callers check
    // IsSingleByte first.
    static const std::array<char32_t, 256> cp1251 = build(CodePage::Cp1251);
    static const std::array<char32_t, 256> cp1252 = build(CodePage::Cp1252);
    return codePage == CodePage::Cp1251 ? cp1251 : cp1252;
}

std::string FromSingleByte(std::string_view bytes, CodePage codePage)
{
    const auto& table = SingleByteTable(codePage);
    std::string out;
    out.reserve(bytes.size());
    // Each of the 256 bytes has an entry, so this direction loses nothing.
    for (unsigned char b : bytes) AppendUtf8(out, table[b]);
    return out;
}

std::string ToSingleByte(std::string_view utf8, CodePage codePage, bool& lossy)
{
    const auto& table = SingleByteTable(codePage);
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        bool bad = false;
        char32_t c = DecodeUtf8(utf8, pos, bad);
        int found = -1;
        // Ill-formed input becomes "?" without a search for the U+FFFD it decoded to.
        if (!bad) {
            if (c < 0x80) {
                found = static_cast<int>(c);
            } else {
                for (int b = 0x80; b < 256 && found < 0; ++b)
                    if (table[b] == c) found = b;
            }
        }
        if (found < 0) {
            // Set but never cleared here, so the caller must start with false.
            lossy = true;
            out += '?';
        } else {
            out += static_cast<char>(found);
        }
    }
    return out;
}

// Converts through iconv; each input sequence that does not convert is
// skipped and stands as `replacement` in the output.
std::string IconvConvert(std::string_view input, const char* from, const char* to, std::string_view replacement,
                         bool& lossy, bool utf8Input)
{
    iconv_t cd = iconv_open(to, from);
    // Without a converter the result is empty and counts as lossy.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        lossy = true;
        return {};
    }
    std::string out;
    // Never empty, even for empty input, since the flush below needs room too. Longer output is no
    // error; it comes out in several rounds.
    std::vector<char> buffer(input.size() * 4 + 16);
    char* inPtr = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Taken before the result is judged, because what converted ahead of a bad sequence is
        // already in the buffer. iconv has moved inPtr and inLeft past that part.
        out.append(buffer.data(), buffer.size() - outLeft);
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: skip one character (a whole UTF-8 sequence when
        // the input is UTF-8, else one byte) and put the replacement.
        lossy = true;
        out += replacement;
        size_t skip = 1;
        if (utf8Input) {
            size_t pos = static_cast<size_t>(inPtr - input.data());
            bool bad = false;
            // Used only to measure. A valid character the target lacks is skipped whole, so its
            // three bytes give one "?" instead of three. The skip is at least 1, so the loop ends.
            DecodeUtf8(input, pos, bad);
            skip = pos - static_cast<size_t>(inPtr - input.data());
        }
        inPtr += skip;
        inLeft -= skip;
        // The next sequence starts from the initial state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    iconv_close(cd);
    return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        bool bad = false;
        char32_t c = DecodeUtf8(utf8, pos, bad);
        // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits
        // 0x200 give 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // The length is tested before the next unit is read. D83D DE00 joins to 0x1F600, and the
        // second unit is then stepped over.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

size_t Utf16Length(std::string_view utf8)
{
    size_t units = 0;
    for (size_t pos = 0; pos < utf8.size();) {
        bool bad = false;
        // An ill-formed part counts as one unit, the same as Utf8ToUtf16 writes for it, so both
        // agree on the length.
        units += DecodeUtf8(utf8, pos, bad) >= 0x10000 ? 2 : 1;
    }
    return units;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t pos = 0; pos < text.size();) {
        bool bad = false;
        DecodeUtf8(text, pos, bad);
        if (bad) return false;
    }
    return true;
}

std::string_view Utf8PrefixByBytes(std::string_view utf8, size_t maxBytes)
{
    if (utf8.size() <= maxBytes) return utf8;
    // The first byte not kept; it exists because the text is longer than maxBytes. For 61 C3 A9
    // cut at 2 it is A9, a continuation byte, so the cut moves back to 1 and leaves "a".
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

std::string Utf8PrefixByUtf16Units(std::string_view utf8, size_t maxUnits)
{
    // Text that fits is returned as it is, even if ill-formed; text that is cut comes back with
    // U+FFFD for its bad parts.
    if (Utf16Length(utf8) <= maxUnits) return std::string(utf8);
    std::u16string wide = Utf8ToUtf16(utf8);
    // The cut may fall between two surrogates. U+1F600 cut to one unit leaves 0xD83D, which is
    // then dropped, so the result is empty.
    wide.resize(maxUnits);
    // A character above U+FFFF is kept whole or not at all.
    if (!wide.empty() && wide.back() >= 0xD800 && wide.back() < 0xDC00) wide.pop_back();
    return Utf16ToUtf8(wide);
}

std::string Utf8ToCodePage(std::string_view utf8, CodePage codePage, bool* lossy)
{
    bool lost = false;
    std::string out;
    if (codePage == CodePage::Utf8) {
        if (IsValidUtf8(utf8)) {
            out = std::string(utf8);
        } else {
            // The round trip puts U+FFFD for each bad part; valid text above skips it and keeps
            // its bytes.
            out = Utf16ToUtf8(Utf8ToUtf16(utf8));
            lost = true;
        }
    } else if (IsSingleByte(codePage)) {
        out = ToSingleByte(utf8, codePage, lost);
    } else {
        out = IconvConvert(utf8, "UTF-8", IconvName(codePage), "?", lost, true);
    }
    // Overwritten on each call, also with false, so it does not add up over several calls.
    if (lossy != nullptr) *lossy = lost;
    return out;
}

std::string CodePageToUtf8(std::string_view bytes, CodePage codePage, bool* lossy)
{
    bool lost = false;
    std::string out;
    if (codePage == CodePage::Utf8) {
        lost = !IsValidUtf8(bytes);
        out = lost ? Utf16ToUtf8(Utf8ToUtf16(bytes)) : std::string(bytes);
    } else if (IsSingleByte(codePage)) {
        out = FromSingleByte(bytes, codePage);
    } else {
        // The replacement is U+FFFD in UTF-8. A bad sequence is skipped one byte at a time, as the
        // input is not UTF-8.
        out = IconvConvert(bytes, IconvName(codePage), "UTF-8", "\xEF\xBF\xBD", lost, false);
    }
    if (lossy != nullptr) *lossy = lost;
    return out;
}

std::optional<std::string> Utf8ToCodePageStrict(std::string_view utf8, CodePage codePage)
{
    bool lossy = false;
    std::string out = Utf8ToCodePage(utf8, codePage, &lossy);
    // The flag decides, not the text, so a "?" already in the input is no loss.
    if (lossy) return std::nullopt;
    return out;
}

std::optional<std::string> CodePageToUtf8Strict(std::string_view bytes, CodePage codePage)
{
    bool lossy = false;
    std::string out = CodePageToUtf8(bytes, codePage, &lossy);
    if (lossy) return std::nullopt;
    return out;
}

}  // namespace platform
