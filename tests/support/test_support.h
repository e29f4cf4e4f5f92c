#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the build tree's temp area, removed with its content
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output
    std::string errors;  // standard error, when asked for
};

// Runs an outside program (an oracle such as iconv, python3, xmllint) with
// an argument vector and optional standard input; no shell.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = {});
// The same, with standard error in `errors`.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input, bool captureErrors);
bool HaveCommand(const std::string& name);

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

// Makes a symbolic link at `link` to `target` that another user owns (the
// one of "nobody"), as a user sharing a folder would plant it. Only root
// may give a file away: false (and no link) otherwise.
bool PlantOtherUsersLink(const std::filesystem::path& target, const std::filesystem::path& link);

// An ICC profile of the output class in RGB, `size` bytes: lcms2's sRGB
// profile made an output profile and padded with zeros after its tags
// (from 588 bytes on, the size lcms2 2.14 gives it); below that a header
// and an empty tag table, which no colour module can use.
std::string OutputRgbProfile(size_t size);

// The build's output folder, where every library and program lands.
std::filesystem::path BinaryFolder();
std::filesystem::path SourceFolder();

}  // namespace testsupport
