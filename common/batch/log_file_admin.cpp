#include "common/batch/log_file_admin.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "common/foundation/local_time.h"
#include "platform/atomic_file.h"

CLogFileAdmin::CLogFileAdmin(std::string header, std::string path, platform::Clock& clock)
    : header_(std::move(header)), path_(std::move(path)), clock_(&clock)
{
}

CLogFileAdmin::~CLogFileAdmin() = default;

void CLogFileAdmin::AddLine(const std::string& line)
{
    lines_.push_back(line.substr(0, line.find_first_of("\r\n")));
}

void CLogFileAdmin::Clear()
{
    lines_.clear();
}

std::string EscapedLogText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            escaped += c;
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
            escaped += hex;
        }
    }
    return escaped;
}

bool CLogFileAdmin::Write()
{
    // Appending, never truncating: the file may hold the blocks of many runs
    // and of other processes. The block goes in whole or not at all, so a
    // full disk leaves no half block for the next run's block to join, and
    // two runs' blocks never mix.
    std::string block;
    auto put = [&block](const std::string& text) {
        block += text;
        block += "\r\n";
    };
    put(LocalTimeLine(clock_->WallNow()));
    put(header_);
    for (const std::string& line : lines_) put(line);
    return platform::AppendWholeRecord(path_, block);
}
