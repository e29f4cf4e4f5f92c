#pragma once

// The program's command line: option values by key and the launch mode that
// decides what start-up does. Built from argv; the joined text of the
// arguments serves only as the header of the batch result log.

#include <map>
#include <string>
#include <vector>

// What start-up does (see CCommandLineAdmin::Parse for the rules).
enum LaunchMode : int {
    kLaunchMainWindow = 0,        // "NOMAL_MODE"
    kLaunchWithPrinter = 1,       // "KVQ_BASIC"
    kLaunchBatch = 2,             // "RIP_BUSINESS": batch after the library checks
    kLaunchAddMedia = 3,          // "ADD_MEDIA_MODE"
    kLaunchPackage = 4,           // "MIF_DOUBLE_CLICK_MODE"
    kLaunchBackupFile = 5,        // "BACKUP_MIF_DOUBLE_CLICK_MODE"
    kLaunchAddMediaPrinter = 6,   // simple add-media flow for the named printer
    kLaunchBatchAtOnce = 7,       // "-b": batch before anything else
};

// Keys of the value map.
inline constexpr int kArgProgram = 0;
inline constexpr int kArgDevice = 1;      // -d
inline constexpr int kArgUsb = 2;         // -u
inline constexpr int kArgAddress = 3;     // -i
inline constexpr int kArgMediaFile = 4;   // -e
inline constexpr int kArgResultLog = 5;   // -g
inline constexpr int kArgOperation = 6;   // -s
inline constexpr int kArgConversion = 7;  // -c
inline constexpr int kArgBatch = 8;       // -b

class CCommandLineAdmin {
public:
    // `arguments` is argv, the program path first.
    explicit CCommandLineAdmin(std::vector<std::string> arguments);
    virtual ~CCommandLineAdmin();

    // Fills the value map and the launch mode. False only for an empty
    // argument list; arguments that are no option are ignored.
    bool Parse();
    int GetLaunchMode() const { return launchMode_; }

    // True and a copy of the value when the key has one; `out` untouched
    // otherwise.
    bool GetValue(int key, std::string* out) const;

    // The text from the last "." to the end, dot included; empty without a dot.
    virtual std::string GetExtension(const std::string& path) const;

    // The arguments joined by blanks; an argument holding a blank, a tab or
    // a double quote (or an empty one) stands in double quotes with inner
    // quotes and the backslashes before them escaped, so the text splits
    // back into the same arguments; but control characters are written as
    // escapes (EscapedLogText): the text heads the result log.
    // back into the same arguments.
    std::string GetCommandLineText() const;

    // "-h" or "--help" on a command line that asks for nothing else (launch
    // mode 0).
    bool WantsHelp() const;
    // "--version" on a command line that asks for nothing else.
    bool WantsVersion() const;
    // `-s` names one of the five batch operations; when the launch mode is
    // no batch mode all the same, the batch operation cannot run and no
    // window is shown either (a script would wait for it).
    bool NamesBatchOperation() const;
    // The launch mode shows windows (0, 1 and 3 to 6) and the command line
    // asks for nothing that ends without them.
    bool WantsWindows() const;
    // What an operator most likely got wrong, one sentence each, for
    // standard error: an option in the wrong case or unknown, an option
    // without its value, an operation that is none, a batch operation
    // without the values it needs or with a value it cannot use. Empty for
    // a command line that says what it means. Needs Parse first.
    std::vector<std::string> Mistakes() const;

private:
    std::vector<std::string> arguments_;
    int launchMode_ = kLaunchMainWindow;
    std::map<int, std::string> values_;
    std::map<std::string, int> options_;
};

// The short usage text of "-h" and "--help".
extern const char* const kCommandLineUsage;

// A path value the batch and package launches accept: shorter than two
// characters, or without two consecutive backslashes, or with the first such
// pair at the very start (a network path).
bool IsUsablePathValue(const std::string& value);
