#pragma once

// Small text helpers of the CGATS reader and writer. Numbers are parsed and
// printed with "." as the decimal point whatever the process locale is.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cdl {

// Splits a line at blanks and tabs into its non-empty pieces (the reader
// turns every blank into a tab and splits at tabs; runs give no empty piece).
void split_tokens(std::string_view line, std::vector<std::string_view>& tokens);

bool has_separator(std::string_view line);

// A value token is one decimal number: an optional "-", digits and at most
// one decimal point ("." or ","), with at least one digit. "-", "60-5" and
// "6.0.5" are not values.
bool is_check_string(std::string_view token);

// The value of a token that is_check_string accepts, "," read as ".".
double token_to_double(std::string_view token);

// The number of a NUMBER_OF_FIELDS or NUMBER_OF_SETS line: the text after the
// first blank or tab, read as a decimal integer after leading blanks and tabs
// (optional sign, up to the first non-digit); 0 when there is none.
int32_t split_string_to_num(std::string_view line);

// The text between the first and the second double quote; empty with fewer
// than two.
std::string pull_out_string_surrounded_in_separator(std::string_view line, char separator);

// Fixed-point text with the given decimals, "." as decimal point, no exponent.
void append_double(std::string& out, double value, int decimals);

}  // namespace cdl
