/*
 * Turns lines of CGATS text into tokens, numbers and names, and turns numbers back into text. For
 * a data value the order is split_tokens, is_check_string, then token_to_double, which does not
 * check the shape of the whole token again. Counts and quoted names are instead taken straight
 * from their header line. No state is kept between calls. The tokens are views into the line, so
 * they are valid only as long as its characters are.
 */
#include "src/cdl/libs/libcgats/cgatsutility.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace cdl {

void split_tokens(std::string_view line, std::vector<std::string_view>& tokens)
{
    tokens.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
        // Only blanks at the end of the line leave start equal to i; the test keeps them from
        // adding an empty token.
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
}

bool has_separator(std::string_view line)
{
    return line.find_first_of(" \t") != std::string_view::npos;
}

bool is_check_string(std::string_view token)
{
    // Reading only a valid prefix would turn a damaged value into a
    // measurement ("60-5" into 60), so the whole token must be the number.
    size_t i = !token.empty() && token.front() == '-' ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if ((c == '.' || c == ',') && !point) {
            // Comma and point share one flag, so a number with a thousands separator such as
            // "1,234.5" is refused.
            point = true;
        } else {
            return false;
        }
    }
    // "-" and "." get this far and fail for want of a digit, while ".5" and "5." pass.
    return digit;
}

double token_to_double(std::string_view token)
{
    char buffer[64];
    std::string copy;
    const char* first = token.data();
    // from_chars accepts only a point, and the token is a read-only view, so a comma forces a
    // copy. Up to 64 characters fit the stack buffer; copy is declared outside this block because
    // first may point into it until the conversion is done.
    if (token.find(',') != std::string_view::npos) {
        if (token.size() <= sizeof buffer) {
            for (size_t i = 0; i < token.size(); ++i) buffer[i] = token[i] == ',' ? '.' : token[i];
            first = buffer;
        } else {
            copy.assign(token);
            for (char& c : copy)
                if (c == ',') c = '.';
            first = copy.data();
        }
    }
    const char* last = first + token.size();
    double value = 0.0;
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error == std::errc::invalid_argument) return 0.0;
    // from_chars leaves value unchanged here, so the digits before the point decide: a non-zero
    // one means too large, none means too small.
    if (error == std::errc::result_out_of_range) {
        // Too many digits for a double: a value too large becomes infinite
        // (and fails every range check), one too small becomes 0.
        bool negative = *first == '-';
        bool large = false;
        for (const char* p = first + (negative ? 1 : 0); p < end && *p != '.'; ++p) {
            if (*p != '0') {
                large = true;
                break;
            }
        }
        double magnitude = large ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    return value;
}

int32_t split_string_to_num(std::string_view line)
{
    size_t separator = line.find_first_of(" \t");
    if (separator == std::string_view::npos) return 0;
    std::string_view text = line.substr(separator + 1);
    bool anyDigit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            break;
        }
    }
    if (!anyDigit) return 0;

    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // 64 bits leave room for one digit beyond the 32-bit range before the test below stops the
        // loop.
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<int32_t>::max()) {
            // Saturates rather than wraps, as the C run time's conversion does.
            return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string pull_out_string_surrounded_in_separator(std::string_view line, char separator)
{
    size_t first = line.find(separator);
    if (first == std::string_view::npos) return {};
    size_t second = line.find(separator, first + 1);
    if (second == std::string_view::npos) return {};
    // The length leaves out both separators, so two adjacent ones give an empty string.
    std::string_view inside = line.substr(first + 1, second - first - 1);
    // The name is kept as a zero-terminated string.
    return std::string(inside.substr(0, inside.find('\0')));
}

void append_double(std::string& out, double value, int decimals)
{
    // The largest double has 309 digits before the point, so 400 characters also hold the sign,
    // the point and the two or four decimals the writer asks for.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        out += "0";
        return;
    }
    out.append(buffer, end);
}

}  // namespace cdl
