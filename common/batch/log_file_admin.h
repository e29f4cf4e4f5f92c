#pragma once

// An append-only text log of blocks: each Write appends a local-time line,
// the header and the pending lines, UTF-8 with CR LF and no byte-order mark.
// The batch result log and the colour-matching settings log use it.

#include <string>
#include <vector>

#include "platform/clock.h"

class CLogFileAdmin {
public:
    CLogFileAdmin(std::string header, std::string path, platform::Clock& clock = platform::SystemClock());
    CLogFileAdmin(const CLogFileAdmin&) = default;
    CLogFileAdmin& operator=(const CLogFileAdmin&) = default;
    virtual ~CLogFileAdmin();

    // Appends the line up to its first CR or LF.
    virtual void AddLine(const std::string& line);
    virtual void Clear();
    // Appends one block; the pending lines stay. False when the file cannot
    // be opened or a write fails.
    virtual bool Write();

    const std::string& GetHeader() const { return header_; }
    const std::string& GetPath() const { return path_; }
    const std::vector<std::string>& GetLines() const { return lines_; }

private:
    std::string header_;
    std::string path_;
    std::vector<std::string> lines_;
    platform::Clock* clock_;
};

// The text with every control character written as an escape (\r, \n, \t,
// \xHH for the others and DEL): text from outside (arguments, names a
// printer reports) then stays on its own line of a log, and a CR or LF in it
// can neither add lines nor cut off what follows it on the line.
std::string EscapedLogText(const std::string& text);
