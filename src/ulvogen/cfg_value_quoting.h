#pragma once

// Quoting of text values in job configuration files ("TestPrint.cfg"),
// shared by the program that writes them and the generator that reads them.
//
//   - A text value stands between double quotes: key="value".
//   - A double quote inside the value is written twice: a"b  ->  "a""b".
//   - Nothing else is escaped. A backslash is an ordinary character (it
//     separates folders in these files), and a "#" between the quotes is
//     part of the value, not the start of a comment.
//   - Values are line based: they cannot hold a line feed or carriage return.

#include <cstddef>
#include <string>
#include <string_view>

namespace ulvogen {

inline std::string QuoteCfgValue(std::string_view value)
{
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted.push_back('"');
    for (char c : value) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// Reads a quoted value back. False when the text does not begin with a
// quote, lacks the closing quote, or has anything after it.
inline bool UnquoteCfgValue(std::string_view quoted, std::string& value)
{
    value.clear();
    if (quoted.empty() || quoted.front() != '"') return false;
    for (size_t i = 1; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c != '"') {
            value.push_back(c);
        } else if (i + 1 == quoted.size()) {
            return true;
        } else if (quoted[i + 1] == '"') {
            value.push_back('"');
            ++i;
        } else {
            return false;
        }
    }
    return false;
}

// Position of the "#" that starts a comment in a line: the first one that
// is not between double quotes; npos when there is none. A doubled quote
// toggles twice, so it keeps the scan inside the value.
inline size_t FindCfgCommentStart(std::string_view line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == '#' && !quoted) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace ulvogen
