/*
 * Puts a level set and the path of a private log into an environment variable for as long as the
 * object lives, and parses that log when asked. Each query reads and splits the whole file again,
 * so it sees whatever has been written by then and keeps nothing between calls. A log that does
 * not exist yet counts as no records.
 */
#pragma once

// Points the logging client of the current process at a private file, for
// the recording logger of the fake folder, and reads the records back.

#include <string>
#include <vector>

#include "src/shared/comlib_log.h"
#include "tests/support/test_support.h"

namespace faketransport {

struct LogRecord {
    char level = 0;
    unsigned code = 0;
    std::string text1;
    std::string text2;
    std::string maxsize;
    std::string rotation;
    std::string appId;
    std::string message;
};

class CapturedLog {
public:
    // `levels` is the level set handed to the logger ("*" every letter).
    explicit CapturedLog(const std::string& levels = "*")
        : file_(dir_ / "comlib.log"), env_(comlib::kLoggingVariable, levels + "," + file_.string())
    {
    }

    std::vector<LogRecord> Records() const
    {
        std::vector<LogRecord> records;
        std::string text;
        std::error_code error;
        if (std::filesystem::exists(file_, error)) text = testsupport::ReadFile(file_);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::vector<std::string> fields;
            size_t from = start;
            // Seven fields are cut at tabs and the rest of the line becomes the message, so a tab
            // inside the message survives.
            for (int i = 0; i < 7; ++i) {
                size_t tab = text.find('\t', from);
                // A tab beyond this line's end belongs to a later record; clamping it makes a
                // short line give empty fields instead.
                if (tab == std::string::npos || tab > end) tab = end;
                fields.push_back(text.substr(from, tab - from));
                from = tab < end ? tab + 1 : end;
            }
            fields.push_back(text.substr(from, end - from));
            LogRecord record;
            record.level = fields[0].empty() ? 0 : fields[0][0];
            record.code = static_cast<unsigned>(std::stoul(fields[1].empty() ? "0" : fields[1]));
            record.text1 = fields[2];
            record.text2 = fields[3];
            record.maxsize = fields[4];
            record.rotation = fields[5];
            record.appId = fields[6];
            record.message = fields[7];
            records.push_back(record);
            start = end + 1;
        }
        return records;
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const LogRecord& record : Records()) messages.push_back(record.message);
        return messages;
    }

    bool Contains(const std::string& message) const
    {
        for (const LogRecord& record : Records()) {
            if (record.message == message) return true;
        }
        return false;
    }

    int Count(const std::string& message) const
    {
        int count = 0;
        for (const LogRecord& record : Records()) count += record.message == message ? 1 : 0;
        return count;
    }

    const std::filesystem::path& File() const { return file_; }

private:
    // The order of these members matters: the path is built from the folder and the variable from
    // the path. Destruction runs backwards, so the folder goes last.
    testsupport::TempDir dir_;
    std::filesystem::path file_;
    testsupport::ScopedEnv env_;
};

}  // namespace faketransport
