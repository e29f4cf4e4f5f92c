// The qunptvl program itself, run without a display: exit codes, the result
// log's bytes and blocks, the printer's media database afterwards and what
// the run leaves in the temporary folder. The printer is the simulator on
// loopback, started on the demo media set (two models and the maker's
// package of the first).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <cstring>
#include <thread>

#include "common/MifManagementLib/mif_management_lib.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "common/model/pop_header.h"
#include "sim/demo_media_description.h"
#include "platform/named_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "tvl_version.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

using demomedia::Media;

constexpr const char* kAddress = "127.0.0.1";
// Not ASCII, so the log shows that it is written as UTF-8.
constexpr const char* kDevice = "Atelier_\xC3\xA4";
constexpr const char* kBigModel = "WQ-4400";    // holds the package's model and special media
constexpr const char* kSmallModel = "WQ-2400";  // another model, eight plain media
constexpr size_t kEnglish = 1;

// The English text of a message id, as the program's text table has it.
std::string Text(int id)
{
    std::ifstream in(testsupport::SourceFolder() / "resources/texts/ENU.txt");
    const std::string prefix = std::to_string(id) + "=";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    ADD_FAILURE() << "no text " << id;
    return {};
}

// The database checksum text of a POP header, computed here on its own.
std::string ChecksumText(const CPopHeader& header)
{
    uint32_t sum = static_cast<uint32_t>(header.GetPopDbTime());
    for (const auto& [key, text] : header.GetChecksums()) sum += static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    char out[8];
    std::snprintf(out, sizeof out, "%x", sum & 0xFFFFu);
    return out;
}

struct Block {
    std::string time;
    std::string header;
    std::vector<std::string> lines;
};

// Year, month, day, hour, minute and second joined by "-", the year of four
// digits, the others of one or two.
bool IsTimeLine(const std::string& line)
{
    std::vector<size_t> lengths{0};
    for (char c : line) {
        if (c == '-') lengths.push_back(0);
        else if (c >= '0' && c <= '9') ++lengths.back();
        else return false;
    }
    if (lengths.size() != 6 || lengths[0] != 4) return false;
    return std::all_of(lengths.begin() + 1, lengths.end(), [](size_t n) { return n == 1 || n == 2; });
}

// The result log as blocks; every line must end with CR LF.
std::vector<Block> Blocks(const std::string& bytes)
{
    std::vector<Block> blocks;
    size_t start = 0;
    bool headerNext = false;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the log does not end with CR LF";
            break;
        }
        const std::string line = bytes.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone CR or LF in: " << line;
        start = end + 2;
        if (IsTimeLine(line)) {
            blocks.push_back({line, {}, {}});
            headerNext = true;
        } else if (blocks.empty()) {
            ADD_FAILURE() << "the log does not start with a time line";
        } else if (headerNext) {
            blocks.back().header = line;
            headerNext = false;
        } else {
            blocks.back().lines.push_back(line);
        }
    }
    return blocks;
}

// A program run whose standard error goes to `errors` (a file or a
// terminal), to be signalled while it runs.
class Launched {
public:
    Launched(const std::vector<std::string>& argv, int errors)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, errors, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Launched()
    {
        if (pid_ > 0) testsupport::StopProcess(pid_);
    }
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // The wait status once it ended; -1 while it runs.
    int Ended()
    {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return -1;
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

// How many requests of the operation the printer's wire log holds.
size_t Requests(const fs::path& wireLog, const std::string& operation)
{
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(wireLog, error))
        if (entry.path().filename().string().find("-" + operation + "-request") != std::string::npos) ++count;
    return count;
}

class Qunptvl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        description_ = new std::optional<demomedia::Description>(demomedia::ReadDescription(
            testsupport::SourceFolder() / "sim/demo_media/demo_media.ini", error));
    }
    static void TearDownTestSuite() { delete description_; }
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(DemoFolder() / "written")) << "the build's demo media set is missing";
        ASSERT_TRUE(description_->has_value());
    }
    void TearDown() override
    {
        // Every run removes its work folder, its temporary file and its
        // package copy, whatever its result.
        for (const auto& entry : fs::directory_iterator(temp_.Path())) {
            const std::string name = entry.path().filename();
            EXPECT_FALSE(name.rfind("tvlTemp", 0) == 0 || name.rfind("addMediaTemp", 0) == 0) << name;
        }
    }

    // The build writes the demo media set once; the printers start on copies.
    static fs::path DemoFolder() { return testsupport::BinaryFolder().parent_path() / "demo_media"; }
    static const demomedia::Description& Demo() { return **description_; }
    static fs::path Package() { return DemoFolder() / "packages" / Demo().package.file; }
    // Starts the printer on a copy of a model's state folder, changed by
    // `tweak` first; the program's transport is pointed at it.
    testsupport::SimProcess& StartPrinter(const std::string& model,
                                          const std::function<void(const fs::path&)>& tweak = {},
                                          testsupport::SimOptions options = {})
    {
        // A printer of an earlier start goes first, and its transport
        // settings with it, so they cannot outlive the new ones.
        settings_.reset();
        printer_.reset();
        state_ = dir_ / ("printer-" + model);
        fs::remove_all(state_);
        fs::copy(DemoFolder() / model, state_, fs::copy_options::recursive);
        if (tweak) tweak(state_);
        options.state = state_;
        printer_ = std::make_unique<testsupport::SimProcess>(options);
        EXPECT_TRUE(printer_->Started()) << printer_->StartError();
        settings_ = std::make_unique<testsupport::TransportSettingsScope>(printer_->Port());
        return *printer_;
    }
    static void SetStatus(const fs::path& state, const std::string& status)
    {
        std::string text = testsupport::ReadFile(state / "status.xml");
        const std::string idle = "<ulvo:status>idle</ulvo:status>";
        text.replace(text.find(idle), idle.size(), "<ulvo:status>" + status + "</ulvo:status>");
        testsupport::WriteFile(state / "status.xml", text);
    }

    int Run(const std::string& operation, const std::string& file, std::vector<std::string> more = {})
    {
        std::vector<std::string> args = Command(operation, file, log_);
        args.insert(args.end(), more.begin(), more.end());
        return testsupport::RunCommand(args).exitCode;
    }
    testsupport::CommandResult RunSaying(const std::string& operation, const std::string& file,
                                         const std::string& address = kAddress)
    {
        return testsupport::RunCommand({(testsupport::BinaryFolder() / "qunptvl").string(), "-s", operation, "-e",
                                        file, "-g", log_, "-d", kDevice, "-i", address},
                                       {}, true);
    }
    std::vector<std::string> Arguments(const std::string& operation, const std::string& file) const
    {
        return Command(operation, file, log_);
    }
    static std::vector<std::string> Command(const std::string& operation, const std::string& file,
                                            const std::string& log)
    {
        return {(testsupport::BinaryFolder() / "qunptvl").string(),
                "-s", operation, "-e", file, "-g", log, "-d", kDevice, "-i", kAddress};
    }
    int RunBare(std::vector<std::string> args)
    {
        args.insert(args.begin(), (testsupport::BinaryFolder() / "qunptvl").string());
        return testsupport::RunCommand(args).exitCode;
    }

    std::vector<Block> Log() const { return fs::exists(log_) ? Blocks(testsupport::ReadFile(log_)) : std::vector<Block>{}; }
    std::vector<std::string> LastLines() const
    {
        const std::vector<Block> blocks = Log();
        return blocks.empty() ? std::vector<std::string>{} : blocks.back().lines;
    }
    // The printer's media database as it stands.
    CPopHeader Database() const
    {
        CPopHeader header;
        EXPECT_EQ(::ReadPopHeader(header, (state_ / "media" / "pop_header.xml").string()), 0);
        return header;
    }

    // A backup of the printer as its own files make one: its POP header, MIT
    // map and media archives in the backup's container.
    std::string BackupOfThePrinterFiles() const
    {
        const demomedia::Model& model = *Demo().FindModel(state_.filename().string().substr(std::strlen("printer-")));
        return ArchiveOfThePrinterFiles("printer files.amb",
                                        MakeBackupTypeText(static_cast<uint32_t>(std::stoul(model.productId, nullptr, 16)),
                                                           static_cast<uint32_t>(std::stoul(model.mitFormatVersion))));
    }
    // The printer's files in a maker's package of `model`, as the maker
    // would ship its media.
    std::string MakersPackageOfThePrinterFiles(const std::string& name, const demomedia::Model& model,
                                               const std::vector<const Media*>& left = {},
                                               const std::function<void(const fs::path&)>& change = {}) const
    {
        return ArchiveOfThePrinterFiles(name,
                                        "03" + model.miniPopVersion + model.productId + model.mitFormatVersion +
                                            model.calibrationLinkGroup,
                                        left, change);
    }
    // The printer's files in a container of the given type; `left` are
    // media whose archives stay out, and `change` may alter the gathered
    // files before they are packed.
    std::string ArchiveOfThePrinterFiles(const std::string& name, const std::string& typeText,
                                         const std::vector<const Media*>& left = {},
                                         const std::function<void(const fs::path&)>& change = {}) const
    {
        const fs::path source = dir_ / ("source of " + name);
        fs::create_directories(source);
        fs::copy_file(state_ / "media" / "pop_header.xml", source / "pop-header.xml");
        fs::copy_file(state_ / "media" / "mit_map.xml", source / "mit_map.xml");
        for (const auto& entry : fs::directory_iterator(state_ / "media" / "minipop")) {
            const std::string key = entry.path().stem().string();
            if (std::any_of(left.begin(), left.end(), [&](const Media* media) { return media->Key() == key; })) continue;
            fs::copy_file(entry.path(), source / ("miniPOP_" + key.substr(std::strlen(demomedia::kMediaKeyPrefix)) + ".tar"));
        }
        if (change) change(source);
        const std::string path = (dir_ / name).string();
        EXPECT_EQ(ArchiveMiniPopFiles(source.string(), path, typeText, false), 0);
        EXPECT_EQ(TransformPackageForWriting(path), PackageTransformOutcome::Done);
        return path;
    }

    static std::string Line(std::initializer_list<std::string> columns)
    {
        std::string line;
        for (const std::string& column : columns) line += (line.empty() ? "" : ",") + column;
        return line;
    }
    static std::string Failure(const std::string& word, int message)
    {
        return Line({kAddress, kDevice, "0", word, Text(message)});
    }
    static std::string Summary(const CPopHeader& header, const std::string& word, int message)
    {
        return Line({kAddress, kDevice, ChecksumText(header), word, Text(message)});
    }
    static std::string MediaLine(const Media& media, const std::string& word, bool packageNames = false)
    {
        const std::string& name = (packageNames ? media.PackageValues() : media.values).names[kEnglish];
        return Line({media.Key(), name, name, word});
    }
    static std::string Request(const std::vector<const Media*>& media)
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<delete_request><list>";
        for (const Media* item : media)
            xml += "<item><delete_papertype>" + item->Key() + "</delete_papertype><delete_papername>" +
                   item->values.names[kEnglish] + "</delete_papername></item>";
        return xml + "</list></delete_request>\n";
    }
    std::string WriteRequest(const std::vector<const Media*>& media)
    {
        const std::string path = (dir_ / "delete.xml").string();
        testsupport::WriteFile(path, Request(media));
        return path;
    }
    static std::vector<std::string> DeleteRecords(std::vector<const Media*> media, const std::string& word)
    {
        // One record per requested id, in the order of the ids.
        std::sort(media.begin(), media.end(), [](const Media* a, const Media* b) { return a->Key() < b->Key(); });
        std::vector<std::string> lines;
        for (const Media* item : media) lines.push_back(Line({item->Key(), "", item->values.names[kEnglish], word}));
        return lines;
    }

    static std::optional<demomedia::Description>* description_;

    testsupport::TempDir dir_;
    testsupport::TempDir temp_;
    testsupport::ScopedEnv tmp_{"TMPDIR", temp_.Path().string()};
    testsupport::ScopedEnv display_{"DISPLAY", std::nullopt};
    testsupport::ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
    testsupport::ScopedEnv qpa_{"QT_QPA_PLATFORM", std::nullopt};
    // The program's data folder, where its package store keeps the maker's
    // packages; the runs share it with the test.
    testsupport::ScopedEnv data_{"TVL_COMMON_DATA_DIR", (dir_ / "data").string()};
    // Its own settings and locks: runs of other tests are other machines.
    testsupport::ScopedEnv config_{"TVL_CONFIG_HOME", (dir_ / "config").string()};
    testsupport::ScopedEnv locks_{"TVL_LOCK_DIR", (dir_ / "locks").string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.Path().string()};
    std::string log_ = (dir_ / "batch result.log").string();
    fs::path state_;
    std::unique_ptr<testsupport::SimProcess> printer_;
    std::unique_ptr<testsupport::TransportSettingsScope> settings_;
};

std::optional<demomedia::Description>* Qunptvl::description_ = nullptr;

TEST_F(Qunptvl, OperatorMistakesAreNamedOnStandardError)
{
    fs::create_directories(dir_ / "locks");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> said;  // each on standard error
    };
    const std::string header = (testsupport::SourceFolder() / "tests/fixtures/media/pop/POP_header.xml").string();
    const Case cases[] = {
        // No display: the windows cannot be shown, and it says so.
        {{}, 8, {"without a display"}},
        {{"-d", "P", "-i", "192.0.2.1"}, 8, {"without a display"}},
        {{"-s", "/media-add"}, 8, {"without a display"}},
        // A batch operation that cannot run opens no window in its place.
        {{"-s", "/checksum", "-e", header, "-d", "P", "-i", "192.0.2.1"},
         1,
         {"the batch operation needs -g <result log>"}},
        {{"-s", "/backup", "-e", "x.amb", "-d", "WQ-4400", "-i", "127.0.0.1"}, 1, {"needs -g <result log>"}},
        {{"-s", "/add", "-e", "a\\\\b.am1x", "-g", log_, "-d", "P", "-i", "127.0.0.1"},
         1,
         {"the value of -e is no usable path"}},
        {{"-s", "/ADD", "-e", header, "-g", log_, "-d", "P", "-i", "192.0.2.1"},
         8,
         {"unknown operation \"/ADD\" after -s (operations are lower case)"}},
        {{"-S", "/add", "-d", "P", "-i", "192.0.2.1"}, 8, {"unknown option -S (options are lower case)"}},
        {{"-s", "/checksum", "-e", header, "-d", "P", "-i", "192.0.2.1", "-b", "x"},
         1,
         {"the batch operation needs -g <result log>"}},
        {{"-s", "/checksum", "-e", header, "-g", log_, "-i", "192.0.2.1", "-b", "x"},
         1,
         {"the batch operation needs -d <device>"}},
        {{"-s", "/checksum", "-e", header, "-g", log_, "-d", "P", "-i"},
         1,
         {"option -i has no value", "the batch operation needs -i <address>"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), (testsupport::BinaryFolder() / "qunptvl").string());
        const testsupport::CommandResult result = testsupport::RunCommand(args, {}, true);
        EXPECT_EQ(result.exitCode, c.exitCode) << args[1] << "\n" << result.errors;
        for (const std::string& said : c.said) EXPECT_NE(result.errors.find(said), std::string::npos) << result.errors;
        if (c.exitCode == 1) {
            EXPECT_EQ(result.errors.find("display"), std::string::npos) << result.errors;
        }
    }
    EXPECT_FALSE(fs::exists(log_));

    for (const char* help : {"-h", "--help"}) {
        const testsupport::CommandResult result =
            testsupport::RunCommand({(testsupport::BinaryFolder() / "qunptvl").string(), help}, {}, true);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output.rfind("Usage: qunptvl", 0), 0u) << result.output;
        EXPECT_NE(result.output.find("/checksum"), std::string::npos);
        EXPECT_NE(result.output.find("  17   /delete: media the printer calibrated were kept"), std::string::npos);
        EXPECT_TRUE(result.errors.empty()) << result.errors;
    }
    // The version, and nothing written for it.
    fs::remove_all(dir_ / "config");
    const testsupport::CommandResult version =
        testsupport::RunCommand({(testsupport::BinaryFolder() / "qunptvl").string(), "--version"}, {}, true);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "qunptvl (Tavolin) " TVL_VERSION_TEXT "\n");
    EXPECT_TRUE(version.errors.empty()) << version.errors;
    EXPECT_FALSE(fs::exists(dir_ / "config")) << "settings were written";
}

TEST_F(Qunptvl, ASecondStartEndsWithSevenWhileTheLockIsHeld)
{
    if (!testsupport::HaveCommand("flock")) GTEST_SKIP() << "flock(1) is not installed";
    fs::create_directories(dir_ / "locks");
    const fs::path lock = platform::NamedLock::LockFileFor("Global\\Tavolin 3");
    ASSERT_EQ(lock.parent_path(), dir_ / "locks");
    // Another program holds the lock as a first instance would. Without a
    // fork of its own, the holder is the one process that Stop ends: a
    // forked sleep would outlive the test and keep its output open for a
    // minute.
    testsupport::ChildProcess holder;
    ASSERT_TRUE(holder.Start({"flock", "--no-fork", lock.string(), "sh", "-c", "echo held; exec sleep 60"}));
    ASSERT_EQ(holder.ReadLine(), "held");

    const testsupport::CommandResult second =
        testsupport::RunCommand({(testsupport::BinaryFolder() / "qunptvl").string()}, {}, true);
    EXPECT_EQ(second.exitCode, 7);
    EXPECT_NE(second.errors.find(Text(1327)), std::string::npos) << second.errors;

    // A batch run goes on beside it.
    const std::string header = (testsupport::SourceFolder() / "tests/fixtures/media/pop/POP_header.xml").string();
    EXPECT_EQ(RunBare({"-s", "/checksum", "-e", header, "-g", log_, "-d", "P", "-i", "192.0.2.1"}), 0);
    holder.Stop();
}

TEST_F(Qunptvl, MissingOptionEndsWithOneAndNoLog)
{
    EXPECT_EQ(RunBare({"-s", "/checksum", "-e", "h.xml", "-d", "P", "-i", "192.0.2.1", "-b", "x"}), 1);
    EXPECT_EQ(RunBare({"-s", "/checksum", "-e", "h.xml", "-g", log_, "-i", "192.0.2.1"}), 1);
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(Qunptvl, ChecksumOfAPopHeaderFile)
{
    const std::string header = (testsupport::SourceFolder() / "tests/fixtures/media/pop/POP_header.xml").string();
    EXPECT_EQ(RunBare({"-s", "/checksum", "-e", header, "-g", log_, "-d", "My Printer", "-i", "192.0.2.1"}), 0);
    EXPECT_EQ(RunBare({"-s", "/checksum", "-e", (dir_ / "none.xml").string(), "-g", log_, "-d", "My Printer", "-i",
                       "192.0.2.1"}),
              10);
    const std::vector<Block> blocks = Log();
    ASSERT_EQ(blocks.size(), 2u);
    // The whole command line, the program included, blanks quoted.
    EXPECT_EQ(blocks[0].header, (testsupport::BinaryFolder() / "qunptvl").string() + " -s /checksum -e " + header +
                                    " -g \"" + log_ + "\" -d \"My Printer\" -i 192.0.2.1");
    EXPECT_EQ(blocks[0].lines, std::vector<std::string>{"192.0.2.1,My Printer,c515,checksum_ok,"});
    EXPECT_EQ(blocks[1].lines,
              std::vector<std::string>{"192.0.2.1,My Printer,0,checksum_ng,An unexpected error has occurred."});
}

TEST_F(Qunptvl, ChecksumOfThePrintersDatabaseInUtf8)
{
    const fs::path file = DemoFolder() / kBigModel / "media" / "pop_header.xml";
    CPopHeader header;
    ASSERT_EQ(::ReadPopHeader(header, file.string()), 0);
    EXPECT_EQ(Run("/checksum", file.string()), 0);
    const std::string bytes = testsupport::ReadFile(log_);
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), std::string::npos) << "no byte-order mark";
    const std::vector<Block> blocks = Blocks(bytes);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_NE(blocks[0].header.find(std::string("-d ") + kDevice), std::string::npos) << blocks[0].header;
    EXPECT_EQ(blocks[0].lines, std::vector<std::string>{Line({kAddress, kDevice, ChecksumText(header), "checksum_ok", ""})});

    // The log is the operation's only output: one that cannot be written
    // fails the run.
    const std::string unwritable = (dir_ / "no folder" / "result.log").string();
    EXPECT_EQ(RunBare({"-s", "/checksum", "-e", file.string(), "-g", unwritable, "-d", kDevice, "-i", kAddress}), 11);
    EXPECT_FALSE(fs::exists(unwritable));
}

TEST_F(Qunptvl, PrinterWithoutTheMediaServiceIsUnsupported)
{
    struct Case {
        const char* what;
        bool mediaService;  // the printer lists the media service
    };
    for (const Case& c : {Case{"printer without the media service", false}, Case{"no printer answers", true}}) {
        SCOPED_TRACE(c.what);
        StartPrinter(kBigModel, [&](const fs::path& state) {
            if (c.mediaService) return;
            std::string text = testsupport::ReadFile(state / "device_capability.xml");
            const std::string all = "media,print,maintenance";
            text.replace(text.find(all), all.size(), "print,maintenance");
            testsupport::WriteFile(state / "device_capability.xml", text);
        });
        const CPopHeader before = Database();
        if (c.mediaService) printer_->Stop();
        const std::string request = WriteRequest({Demo().FindMedia("BOND")});
        for (const auto& [operation, file, word] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"/add", Package().string(), "add_ng"},
                 {"/backup", (dir_ / "b.amb").string(), "backup_ng"},
                 {"/restore", Package().string(), "restore_ng"},
                 {"/delete", request, "delete_ng"}}) {
            SCOPED_TRACE(operation);
            EXPECT_EQ(Run(operation, file), 5);
            EXPECT_EQ(LastLines(), std::vector<std::string>{Failure(word, 1329)});
        }
        EXPECT_FALSE(fs::exists(dir_ / "b.amb"));
        EXPECT_EQ(Database().GetMediaOrder(), before.GetMediaOrder());
        EXPECT_EQ(Database().GetPopDbTime(), before.GetPopDbTime());
    }
}

TEST_F(Qunptvl, AddRefusesAPackageItCannotUse)
{
    testsupport::WriteFile(dir_ / "garbage.am1x", std::string(4096, '\x5A'));
    struct Case {
        const char* what;
        std::string package;
        int exitCode;
    };
    const Case cases[] = {
        // The package is for the other model and no conversion package is given.
        {"another model's package", Package().string(), 10},
        {"not a package", (dir_ / "garbage.am1x").string(), 10},
        {"no such file", (dir_ / "none.am1x").string(), 2},
    };
    StartPrinter(kSmallModel);
    const CPopHeader before = Database();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run("/add", c.package), c.exitCode);
        EXPECT_EQ(LastLines(), std::vector<std::string>{Failure("add_ng", 1380)});
    }
    EXPECT_EQ(Database().GetMediaOrder(), before.GetMediaOrder());
    EXPECT_EQ(Database().GetPopDbTime(), before.GetPopDbTime());
}

// A package of the printer's own model with one media whose data the
// program cannot read whole is refused before anything is sent, though the
// media's names read well: the printer must not get the broken media, nor
// the good ones of the package.
TEST_F(Qunptvl, AddRefusesAnOwnModelPackageWithABrokenMedia)
{
    const auto cut = [](const fs::path& file) {
        const std::string text = testsupport::ReadFile(file);
        testsupport::WriteFile(file, text.substr(0, text.size() / 2));
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path& mediaFolder)> breakIt;
    };
    const Case cases[] = {
        {"print-mode data cut short", [&](const fs::path& media) { cut(media / "HMI1.xml"); }},
        {"print-mode data of no known element",
         [](const fs::path& media) { testsupport::WriteFile(media / "HMI1.xml", "<?xml version=\"1.0\"?>\n<x/>\n"); }},
        {"MIT data cut short", [&](const fs::path& media) { cut(media / "MIT.bin"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartPrinter(kSmallModel);
        const CPopHeader before = Database();
        const std::string headerBefore = testsupport::ReadFile(state_ / "media" / "pop_header.xml");
        // The last media of the package: the ones before it would already
        // have been sent were it found broken only when its turn came.
        const std::string key = before.GetMediaOrder().back();
        const std::string id = key.substr(std::strlen(demomedia::kMediaKeyPrefix));
        const auto breakLast = [&](const fs::path& source) {
            const fs::path archive = source / ("miniPOP_" + id + ".tar");
            const fs::path spread = dir_ / ("spread of " + id);
            fs::remove_all(spread);
            fs::create_directories(spread);
            std::map<int32_t, std::string> fields;
            ASSERT_EQ(SpreadMiniPopFiles(archive.string(), spread.string(), fields), 0);
            c.breakIt(spread / ("miniPOP_" + id));
            fs::remove(archive);
            ASSERT_EQ(ArchiveMiniPopFiles(spread.string(), archive.string(), fields[MINIPOP_FIELD_TYPE_TEXT], true), 0);
        };
        fs::remove_all(dir_ / "source of own.am1x");
        fs::remove(dir_ / "own.am1x");
        const std::string package =
            MakersPackageOfThePrinterFiles("own.am1x", *Demo().FindModel(kSmallModel), {}, breakLast);

        EXPECT_EQ(Run("/add", package), 10);
        EXPECT_EQ(LastLines(), std::vector<std::string>{Failure("add_ng", 1380)});
        EXPECT_EQ(Database().GetMediaOrder(), before.GetMediaOrder());
        EXPECT_EQ(Database().GetPopDbTime(), before.GetPopDbTime());
        EXPECT_EQ(testsupport::ReadFile(state_ / "media" / "pop_header.xml"), headerBefore);
    }
}

TEST_F(Qunptvl, AddConvertsAnotherModelsCustomMedia)
{
    // A package of the big model whose only custom media has its base on the
    // small printer too, and the small model's conversion package: the
    // custom media is rebuilt on the small model's base and sent.
    const Media* custom = Demo().FindMedia("CUSTMATTE");
    const Media* base = Demo().FindMedia(custom->base);
    for (const Media* media : {custom, base})
        ASSERT_NE(std::find(media->printers.begin(), media->printers.end(), kSmallModel), media->printers.end());
    StartPrinter(kBigModel);
    const std::string package = MakersPackageOfThePrinterFiles(
        "custom.am1x", *Demo().FindModel(kBigModel), {Demo().FindMedia("CUSTGLOSSY"), Demo().FindMedia("CUSTCAL")});
    StartPrinter(kSmallModel);
    const std::string conversion = MakersPackageOfThePrinterFiles("conversion.am1x", *Demo().FindModel(kSmallModel));
    const CPopHeader before = Database();
    const fs::path archive = state_ / "media" / "minipop" / (custom->Key() + ".tar");
    const std::string archiveBefore = testsupport::ReadFile(archive);

    EXPECT_EQ(Run("/add", package, {"-c", conversion}), 0);
    const CPopHeader after = Database();
    EXPECT_EQ(LastLines(), (std::vector<std::string>{Summary(after, "add_ok", 1340), MediaLine(*custom, "add_ok")}));
    EXPECT_EQ(after.GetMediaOrder(), before.GetMediaOrder()) << "the custom media is replaced in its place";
    EXPECT_NE(testsupport::ReadFile(archive), archiveBefore) << "the printer holds the converted media";

    // The maker's package of the big model holds no custom media: with the
    // conversion package there is nothing to convert, and nothing is sent.
    for (const Media* media : Demo().PackageMedia()) ASSERT_FALSE(media->Custom()) << media->Key();
    EXPECT_EQ(Run("/add", Package().string(), {"-c", conversion}), 0);
    EXPECT_EQ(LastLines(), std::vector<std::string>{Summary(after, "add_ok", 1340)});
    EXPECT_EQ(Database().GetPopDbTime(), after.GetPopDbTime());
}

TEST_F(Qunptvl, DeleteKeepsThePrinterUsable)
{
    std::vector<const Media*> all = Demo().MediaOf(kBigModel);
    std::vector<const Media*> shown;
    for (const Media* media : all)
        if (!media->hidden) shown.push_back(media);
    ASSERT_LT(shown.size(), all.size());
    struct Case {
        const char* what;
        std::vector<const Media*> request;
        int exitCode;
    };
    const Case cases[] = {
        {"every media", all, 14},
        {"every shown media", shown, 15},
    };
    StartPrinter(kBigModel);
    const CPopHeader before = Database();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run("/delete", WriteRequest(c.request)), c.exitCode);
        std::vector<std::string> expected = {Summary(before, "delete_ng", 1317)};
        for (const std::string& line : DeleteRecords(c.request, "delete_ng")) expected.push_back(line);
        EXPECT_EQ(LastLines(), expected);
    }
    EXPECT_EQ(Database().GetMediaOrder(), before.GetMediaOrder());
    EXPECT_EQ(Database().GetPopDbTime(), before.GetPopDbTime());
}

TEST_F(Qunptvl, DeleteSparesEveryCalibratedMedia)
{
    const Media* common = Demo().FindMedia("PGPP250");
    const Media* custom = Demo().FindMedia("CUSTGLOSSY");
    const Media* plain = Demo().FindMedia("TRACING");
    // The demo printer keeps its calibration history (its test prints include
    // the calibration target); here calibrations were run on two media.
    StartPrinter(kBigModel, [&](const fs::path& state) {
        const auto executed = [](const Media* media) {
            return "  <ulvo:calibration_info type=\"common\"><ulvo:level>2</ulvo:level><ulvo:executed_media>" +
                   media->Key() + "</ulvo:executed_media></ulvo:calibration_info>\n";
        };
        testsupport::WriteFile(state / "media" / "calibration_info.xml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set "
                               "xmlns:ulvo=\"http://www.oxlen.com/ns/cmd/2008/07/common/\">\n" +
                                   executed(common) + executed(custom) + "</ulvo:param_set>\n");
    });
    const CPopHeader before = Database();

    // Both calibrated media stay, the other one goes; the exit code tells why
    // the request was cut down.
    EXPECT_EQ(Run("/delete", WriteRequest({common, custom, plain})), 17);
    const CPopHeader after = Database();
    std::vector<std::string> order = before.GetMediaOrder();
    order.erase(std::find(order.begin(), order.end(), plain->Key()));
    EXPECT_EQ(after.GetMediaOrder(), order);
    std::vector<std::string> expected = {Summary(after, "delete_ng", 1317)};
    std::vector<std::string> records = DeleteRecords({common, custom, plain}, "delete_ng");
    for (std::string& line : records)
        if (line.rfind(plain->Key(), 0) == 0) line = DeleteRecords({plain}, "delete_ok").front();
    expected.insert(expected.end(), records.begin(), records.end());
    EXPECT_EQ(LastLines(), expected);
}

TEST_F(Qunptvl, AddsTheMakersPackage)
{
    StartPrinter(kBigModel);
    const std::vector<std::string> before = Database().GetMediaOrder();
    EXPECT_EQ(Run("/add", Package().string()), 0);

    const CPopHeader after = Database();
    std::vector<std::string> expected = {Summary(after, "add_ok", 1340)};
    std::vector<std::string> order = before;
    for (const Media* media : Demo().PackageMedia()) {
        expected.push_back(MediaLine(*media, "add_ok", true));
        // A media the printer holds keeps its place; a new one comes last.
        if (std::find(order.begin(), order.end(), media->Key()) == order.end()) order.push_back(media->Key());
    }
    EXPECT_EQ(LastLines(), expected);
    EXPECT_EQ(after.GetMediaOrder(), order);
    for (const Media* media : Demo().PackageMedia())
        EXPECT_EQ(after.GetHiddenFlags().at(media->Key()), CPopHeader::kShown) << media->tag;
}

TEST_F(Qunptvl, DeleteAndRestore)
{
    StartPrinter(kSmallModel);
    const CPopHeader original = Database();
    const std::string backup = BackupOfThePrinterFiles();

    // Not the media the printer's common calibration ran on: that one stays.
    const Media* gone = Demo().FindMedia("EMATTE");
    ASSERT_TRUE(gone->OnPrinter(kSmallModel));
    EXPECT_EQ(Run("/delete", WriteRequest({gone})), 0);
    const CPopHeader deleted = Database();
    std::vector<std::string> expected = {Summary(deleted, "delete_ok", 1340)};
    for (const std::string& line : DeleteRecords({gone}, "delete_ok")) expected.push_back(line);
    EXPECT_EQ(LastLines(), expected);
    std::vector<std::string> without = original.GetMediaOrder();
    without.erase(std::find(without.begin(), without.end(), gone->Key()));
    EXPECT_EQ(deleted.GetMediaOrder(), without);

    EXPECT_EQ(Run("/restore", backup), 0);
    const CPopHeader restored = Database();
    EXPECT_EQ(restored.GetMediaOrder(), original.GetMediaOrder());
    expected = {Summary(restored, "restore_ok", 1340)};
    for (const Media* item : Demo().MediaOf(kSmallModel)) expected.push_back(MediaLine(*item, "restore_ok"));
    EXPECT_EQ(LastLines(), expected);
    EXPECT_TRUE(fs::exists(backup)) << "only the copy is handed over for deletion";

    // A backup that is no backup is refused before the printer is touched.
    EXPECT_EQ(Run("/restore", Package().string()), 10);
    EXPECT_EQ(LastLines(), std::vector<std::string>{Failure("restore_ng", 1380)});
    EXPECT_EQ(Database().GetPopDbTime(), restored.GetPopDbTime());
}

TEST_F(Qunptvl, BackupOfThePrinter)
{
    StartPrinter(kSmallModel);
    const CPopHeader original = Database();
    const std::string backup = (dir_ / "printer backup.amb").string();
    testsupport::WriteFile(backup, "an older file");

    EXPECT_EQ(Run("/backup", backup), 0);
    std::vector<std::string> expected = {Summary(original, "backup_ok", 1310)};
    for (const Media* item : Demo().MediaOf(kSmallModel)) expected.push_back(MediaLine(*item, "backup_ok"));
    EXPECT_EQ(LastLines(), expected);
    EXPECT_EQ(Database().GetMediaOrder(), original.GetMediaOrder());
    EXPECT_EQ(Database().GetPopDbTime(), original.GetPopDbTime());

    // What it holds goes back onto a printer of the model.
    EXPECT_EQ(Run("/restore", backup), 0);
    EXPECT_EQ(Database().GetMediaOrder(), original.GetMediaOrder());
}

TEST_F(Qunptvl, BackupAndRestoreOfAModelWithMaskData)
{
    // The special calibration media of this model travel with the model's
    // mask set, which the package store has from the maker's package.
    const demomedia::Model& model = *Demo().FindModel(kBigModel);
    ASSERT_FALSE(model.maskSetId.empty());
    // The store takes its lock while it fills the model folder.
    fs::create_directories(dir_ / "locks");
    ASSERT_EQ(CMifManagementLib().ReadOxlenMIF(Package().string(),
                                               (DemoFolder() / kBigModel / "media" / "mit_map.xml").string(),
                                               model.productId),
              0);
    StartPrinter(kBigModel);
    const CPopHeader original = Database();
    const std::string backup = (dir_ / "b.amb").string();

    EXPECT_EQ(Run("/backup", backup), 0);
    std::vector<std::string> expected = {Summary(original, "backup_ok", 1310)};
    for (const Media* item : Demo().MediaOf(kBigModel)) expected.push_back(MediaLine(*item, "backup_ok"));
    EXPECT_EQ(LastLines(), expected);
    EXPECT_EQ(Database().GetPopDbTime(), original.GetPopDbTime());

    EXPECT_EQ(Run("/restore", backup), 0);
    EXPECT_EQ(Database().GetMediaOrder(), original.GetMediaOrder());
    EXPECT_TRUE(fs::exists(state_ / "media" / "mask" / (model.maskSetId + model.mitFormatVersion + ".tar")))
        << "the mask set goes before the media";
}

TEST_F(Qunptvl, BusyPrinterTakesNothing)
{
    StartPrinter(kBigModel, [](const fs::path& state) { SetStatus(state, "processing"); });
    const CPopHeader before = Database();
    const Media* media = Demo().FindMedia("PSGP250");

    // The deletion did not happen: the exit code says so as well as the log.
    // The summary's checksum is of what the printer holds.
    EXPECT_EQ(Run("/delete", WriteRequest({media})), 13);
    std::vector<std::string> expected = {Summary(before, "delete_ng", 1372)};
    for (const std::string& line : DeleteRecords({media}, "delete_ng")) expected.push_back(line);
    EXPECT_EQ(LastLines(), expected);

    // The first media is refused; the rest are not tried.
    EXPECT_EQ(Run("/add", Package().string()), 2);
    EXPECT_EQ(LastLines(), (std::vector<std::string>{Summary(before, "add_ng", 1372),
                                                     MediaLine(*Demo().PackageMedia().front(), "add_ng", true)}));

    // The printer is asked before the backup is read.
    EXPECT_EQ(Run("/restore", Package().string()), 4);
    EXPECT_EQ(LastLines(), std::vector<std::string>{Summary(before, "restore_ng", 1372)});

    EXPECT_EQ(Database().GetMediaOrder(), before.GetMediaOrder());
    EXPECT_EQ(Database().GetPopDbTime(), before.GetPopDbTime());
}

TEST_F(Qunptvl, EachFailureSaysItsCauseOnStandardError)
{
    const fs::path header = DemoFolder() / kSmallModel / "media" / "pop_header.xml";
    struct Case {
        const char* what;
        std::function<void()> printer;  // starts the printer the run meets
        std::string operation;
        std::string file;
        std::string address;
        int exitCode;
        std::string said;  // `port` stands for the printer's port
    };
    int port = 0;
    const Case cases[] = {
        {"nothing listens",
         [&] {
             printer_.reset();
             settings_.reset();
             port = testsupport::FreeLoopbackPort();
             settings_ = std::make_unique<testsupport::TransportSettingsScope>(static_cast<uint16_t>(port));
         },
         "/backup", (dir_ / "b.amb").string(), kAddress, 5,
         "/backup: no connection to the printer at 127.0.0.1:port: connection refused or host unreachable"},
        {"a name", [&] { StartPrinter(kSmallModel); }, "/restore", Package().string(), "printer.invalid", 5,
         "/restore: printer name \"printer.invalid\" not resolved: -i takes an IPv4 or IPv6 address"},
        {"a printer that never answers",
         [&] {
             testsupport::SimOptions options;
             options.faults = {"* delay 20000"};
             StartPrinter(kSmallModel, {}, options);
             settings_->Set("AnswerTimeoutMs", 300);
         },
         "/delete", WriteRequest({Demo().FindMedia("EMATTE")}), kAddress, 5,
         "/delete: no answer from the printer at 127.0.0.1:port within 1 s"},
        {"no such package", [&] { StartPrinter(kSmallModel); }, "/add", (dir_ / "none.am1x").string(), kAddress, 2,
         "/add: cannot read the package \"" + (dir_ / "none.am1x").string() + "\": No such file or directory"},
        {"a busy printer",
         [&] { StartPrinter(kBigModel, [](const fs::path& state) { SetStatus(state, "processing"); }); }, "/restore",
         Package().string(), kAddress, 4, "/restore: failed (exit code 4): " + Text(1372)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.printer();
        if (printer_) port = printer_->Port();
        const testsupport::CommandResult result = RunSaying(c.operation, c.file, c.address);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
        std::string said = c.said;
        if (const size_t at = said.find(":port"); at != std::string::npos)
            said.replace(at, 5, ":" + std::to_string(port));
        EXPECT_EQ(result.errors, "qunptvl: " + said + "\n");
        EXPECT_TRUE(result.output.empty()) << result.output;
    }

    // The log is the checksum's only output: one that cannot be written is
    // its failure, and said so.
    const std::string unwritable = (dir_ / "no folder" / "result.log").string();
    const testsupport::CommandResult result = testsupport::RunCommand(
        {(testsupport::BinaryFolder() / "qunptvl").string(), "-s", "/checksum", "-e", header.string(), "-g",
         unwritable, "-d", kDevice, "-i", kAddress},
        {}, true);
    EXPECT_EQ(result.exitCode, 11);
    EXPECT_EQ(result.errors,
              "qunptvl: /checksum: cannot write the result log \"" + unwritable + "\": No such file or directory\n");
}

// Ctrl-C or SIGTERM in the middle of an operation against a slow printer:
// the printer's job is cancelled, so the next operation goes through; the
// run leaves nothing in the temporary folder and no half-written file; the
// log says it was cancelled; the process ends as the signal ends it.
TEST_F(Qunptvl, SignalCancelsTheOperation)
{
    struct Case {
        const char* what;
        std::string operation;
        int signal;
        std::string fault;       // slows the printer down
        std::string exchange;    // the signal comes after a few of these
        std::string word;
    };
    const Case cases[] = {
        {"Ctrl-C in a backup", "/backup", SIGINT, "media/ReceiveData delay 300", "ReceiveData", "backup_ng"},
        {"SIGTERM in a restore", "/restore", SIGTERM, "media/SendData delay 300", "SendData", "restore_ng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::SimOptions options;
        options.wireLog = true;
        testsupport::SimProcess& printer = StartPrinter(kSmallModel, {}, options);
        const CPopHeader original = Database();
        const std::string backup = (dir_ / "kept.amb").string();
        ASSERT_EQ(Run("/backup", backup), 0);
        const std::string kept = testsupport::ReadFile(backup);
        fs::remove(log_);
        printer.SetFaults({c.fault});

        const fs::path errors = dir_ / "errors.txt";
        const int errorsFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(errorsFd, 0);
        const size_t before = Requests(printer.WireLog(), c.exchange);
        Launched run(Arguments(c.operation, backup), errorsFd);
        ::close(errorsFd);
        ASSERT_TRUE(run.Started());
        int status = -1;
        for (int i = 0; i < 3000 && (status = run.Ended()) == -1; ++i) {
            if (Requests(printer.WireLog(), c.exchange) >= before + 4) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(status, -1) << "the operation ended before the signal";
        run.Signal(c.signal);
        for (int i = 0; i < 1000 && (status = run.Ended()) == -1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(status, -1) << "the operation goes on after the signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(testsupport::ReadFile(errors),
                  "qunptvl: " + c.operation + ": cancelled by " + (c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                      "; the result log says how far it got\n");

        const std::vector<std::string> lines = LastLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.front().find("," + c.word + "," + Text(1581)), std::string::npos) << lines.front();
        EXPECT_EQ(testsupport::ReadFile(backup), kept) << "the file the operation had is as it was";
        // The test's own folders (the printer's, its settings) are there too.
        for (const auto& entry : fs::directory_iterator(temp_.Path()))
            if (entry.path().filename().string().rfind("tvl-test-", 0) != 0)
                ADD_FAILURE() << "the run left in TMPDIR: " << entry.path().filename();

        // Nothing of the cancelled run stands in the way of the next one.
        printer.SetFaults({});
        EXPECT_EQ(Run(c.operation, backup), 0);
        EXPECT_EQ(Run("/restore", backup), 0);
        EXPECT_EQ(Database().GetMediaOrder(), original.GetMediaOrder());
    }
}

// On a terminal, standard error shows the step and the media done on one
// line; the line is cleared before the run ends.
TEST_F(Qunptvl, ProgressOnATerminal)
{
    StartPrinter(kSmallModel);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Launched run(Arguments("/backup", (dir_ / "b.amb").string()), slave);
    ::close(slave);
    ASSERT_TRUE(run.Started());
    std::string shown;
    int status = -1;
    for (int i = 0; i < 6000; ++i) {
        pollfd entry{master, POLLIN, 0};
        if (::poll(&entry, 1, 10) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) shown.append(buffer, static_cast<size_t>(n));
            else if (status != -1) break;  // the terminal's other end closed
        } else if (status != -1) {
            break;
        }
        if (status == -1) status = run.Ended();
    }
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << shown;
    const size_t media = Demo().MediaOf(kSmallModel).size();
    for (size_t done = 1; done <= media; ++done) {
        const std::string count = "\rqunptvl: /backup: receiving the printer's media (" + std::to_string(done) +
                                  " of " + std::to_string(media) + ")";
        EXPECT_NE(shown.find(count), std::string::npos) << count << "\n" << shown;
    }
    EXPECT_NE(shown.find("\rqunptvl: /backup: asking the printer"), std::string::npos) << shown;
    // Cleared: the last thing written is blanks between two returns.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\r');
    EXPECT_EQ(shown.find_first_not_of(" \r", shown.rfind("\r", shown.size() - 2) + 1), std::string::npos) << shown;
}

// ---- a printer that is slow, busy, shared or gone ----

testsupport::SimOptions WithWireLog()
{
    testsupport::SimOptions options;
    options.wireLog = true;
    return options;
}

// Every media the printer's index lists has its archive there: what another
// host's change or a lost answer must never break.
void ExpectEveryListedMediaHeld(const fs::path& state)
{
    CPopHeader header;
    ASSERT_EQ(::ReadPopHeader(header, (state / "media" / "pop_header.xml").string()), 0);
    for (const std::string& key : header.GetMediaOrder())
        EXPECT_TRUE(fs::exists(state / "media" / "minipop" / (key + ".tar"))) << key;
}

// The printer's wire log holds a request of the operation.
bool Requested(const fs::path& wireLog, const std::string& operation)
{
    if (!fs::exists(wireLog)) return false;
    for (const auto& entry : fs::directory_iterator(wireLog))
        if (entry.path().filename().string().find("-" + operation + "-request") != std::string::npos) return true;
    return false;
}

// How many answers to the operation the printer has written.
size_t Answers(const fs::path& wireLog, const std::string& operation)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(wireLog))
        if (entry.path().filename().string().find("-" + operation + "-answer") != std::string::npos) ++count;
    return count;
}

// Two hosts on one printer: A adds the maker's package while B deletes a
// media between A's read of the printer's header and A's first job. A's
// header, made from its read, would list the deleted media again without
// its archive; A finds the printer's database changed once its job is open
// and reports it, and the next add goes through.
TEST_F(Qunptvl, TwoHostsOnOnePrinterLoseNothing)
{
    StartPrinter(kBigModel, {}, WithWireLog());
    // A's first job waits until B's job has ended; neither host times out.
    settings_->Set("AnswerTimeoutMs", 60000);
    printer_->SetFaults({"media/StartJob hold EndJob times=1"});
    const Media* banner = Demo().FindMedia("BANNER");
    ASSERT_EQ(banner->package, demomedia::PackageRole::None) << "the package does not bring it back";
    const std::string logA = (dir_ / "host A.log").string();
    const std::string logB = (dir_ / "host B.log").string();

    testsupport::ChildProcess hostA;
    ASSERT_TRUE(hostA.Start(Command("/add", Package().string(), logA), false));
    for (int i = 0; i < 3000 && !Requested(printer_->WireLog(), "StartJob"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(Requested(printer_->WireLog(), "StartJob")) << "host A never started a job";
    EXPECT_EQ(testsupport::RunCommand(Command("/delete", WriteRequest({banner}), logB)).exitCode, 0);
    const int exitA = hostA.Wait();

    const CPopHeader after = Database();
    ExpectEveryListedMediaHeld(state_);
    const std::vector<std::string>& order = after.GetMediaOrder();
    EXPECT_EQ(std::find(order.begin(), order.end(), banner->Key()), order.end()) << "B's deletion stands";
    const std::vector<Block> blocksB = Blocks(testsupport::ReadFile(logB));
    ASSERT_FALSE(blocksB.empty());
    EXPECT_NE(blocksB.back().lines.front().find(",delete_ok,"), std::string::npos) << blocksB.back().lines.front();
    // A says that the printer's media no longer matched, with the checksum of
    // what the printer holds.
    EXPECT_EQ(exitA, 2);
    const std::vector<Block> blocksA = Blocks(testsupport::ReadFile(logA));
    ASSERT_FALSE(blocksA.empty());
    ASSERT_FALSE(blocksA.back().lines.empty());
    EXPECT_EQ(blocksA.back().lines.front(), Summary(after, "add_ng", 1371));

    // The next add goes through.
    printer_->SetFaults({});
    EXPECT_EQ(Run("/add", Package().string()), 0);
    ExpectEveryListedMediaHeld(state_);
}

// Two hosts on one printer: B deletes a media after A's restore has read
// the printer's header, which A's list starts from. A's job finds the
// printer's database changed and A says so with the checksum of what the
// printer holds; B's deletion stands and the next restore goes through.
TEST_F(Qunptvl, ARestoreAfterAnotherHostsChangeLosesNothing)
{
    StartPrinter(kSmallModel, {}, WithWireLog());
    settings_->Set("AnswerTimeoutMs", 60000);
    const std::string backup = BackupOfThePrinterFiles();
    const Media* gone = Demo().FindMedia("EMATTE");
    ASSERT_TRUE(gone->OnPrinter(kSmallModel));
    printer_->SetFaults({"media/StartJob hold EndJob times=1"});
    const std::string logA = (dir_ / "host A.log").string();
    const std::string logB = (dir_ / "host B.log").string();

    testsupport::ChildProcess hostA;
    ASSERT_TRUE(hostA.Start(Command("/restore", backup, logA), false));
    for (int i = 0; i < 3000 && !Requested(printer_->WireLog(), "StartJob"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(Requested(printer_->WireLog(), "StartJob")) << "host A never started a job";
    EXPECT_EQ(testsupport::RunCommand(Command("/delete", WriteRequest({gone}), logB)).exitCode, 0);
    const int exitA = hostA.Wait();

    const CPopHeader after = Database();
    ExpectEveryListedMediaHeld(state_);
    const std::vector<std::string>& order = after.GetMediaOrder();
    EXPECT_EQ(std::find(order.begin(), order.end(), gone->Key()), order.end()) << "B's deletion stands";
    EXPECT_NE(exitA, 0);
    const std::vector<Block> blocksA = Blocks(testsupport::ReadFile(logA));
    ASSERT_FALSE(blocksA.empty());
    ASSERT_FALSE(blocksA.back().lines.empty());
    EXPECT_EQ(blocksA.back().lines.front().rfind(Line({kAddress, kDevice, ChecksumText(after), "restore_ng"}), 0), 0u)
        << blocksA.back().lines.front();

    printer_->SetFaults({});
    EXPECT_EQ(Run("/restore", backup), 0);
    EXPECT_EQ(LastLines().front(), Summary(Database(), "restore_ok", 1340));
    ExpectEveryListedMediaHeld(state_);
}

// A printer that carries a job's start out after the program gave up on its
// answer: the job it opens late is cancelled before the run ends, the run
// goes on with a new one, and the next operation finds the printer free.
TEST_F(Qunptvl, AJobThePrinterOpensLateIsClosedBeforeTheRunEnds)
{
    StartPrinter(kSmallModel, {}, WithWireLog());
    settings_->Set("AnswerTimeoutMs", 1000);
    const std::vector<const Media*> media = Demo().MediaOf(kSmallModel);
    const std::string package = MakersPackageOfThePrinterFiles(
        "one media.am1x", *Demo().FindModel(kSmallModel), std::vector<const Media*>(media.begin() + 1, media.end()));
    const std::string backup = BackupOfThePrinterFiles();
    const std::string saved = (dir_ / "b.amb").string();
    struct Case {
        const char* operation;
        std::string file;
        const char* start;
    };
    const Case cases[] = {
        {"/add", package, "StartJob"},
        {"/backup", saved, "StartResource"},
        {"/restore", backup, "StartJob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const size_t answered = Answers(printer_->WireLog(), c.start);
        printer_->SetFaults({std::string("media/") + c.start + " delay 1800 times=1"});
        EXPECT_EQ(Run(c.operation, c.file), 0);
        printer_->SetFaults({});
        // Whatever the printer was to do with the late start, it has done.
        for (int i = 0; i < 500 && Answers(printer_->WireLog(), c.start) <= answered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A media job left open would refuse every receive of the backup.
        EXPECT_EQ(Run("/backup", saved), 0) << "the printer holds no job of the run";
        ExpectEveryListedMediaHeld(state_);
    }
}

// A read-back of the printer's header refused for a few seconds after a
// commit: the printer took the media, and the log says so with the
// printer's checksum.
TEST_F(Qunptvl, ALongerLostConfirmationStillEndsWithWhatThePrinterHolds)
{
    StartPrinter(kBigModel);
    printer_->SetFaults({"media/GetCapability busy after=UpdateData times=3"});
    EXPECT_EQ(Run("/add", Package().string()), 0);
    const CPopHeader added = Database();
    std::vector<std::string> expected = {Summary(added, "add_ok", 1340)};
    for (const Media* media : Demo().PackageMedia()) expected.push_back(MediaLine(*media, "add_ok", true));
    EXPECT_EQ(LastLines(), expected);

    printer_->SetFaults({"media/GetCapability busy after=UpdateData times=3"});
    const Media* gone = Demo().FindMedia("TRACING");
    EXPECT_EQ(Run("/delete", WriteRequest({gone})), 0);
    const CPopHeader deleted = Database();
    expected = {Summary(deleted, "delete_ok", 1340)};
    for (const std::string& line : DeleteRecords({gone}, "delete_ok")) expected.push_back(line);
    EXPECT_EQ(LastLines(), expected);
    ExpectEveryListedMediaHeld(state_);
}

// A restore list the printer stops taking half-way: each media's line says
// whether the printer holds it restored, the checksum is the printer's, and
// the next restore completes it.
TEST_F(Qunptvl, ARestoreStoppedHalfWayNamesWhatThePrinterHolds)
{
    StartPrinter(kSmallModel);
    const std::string backup = BackupOfThePrinterFiles();
    const std::vector<const Media*> media = Demo().MediaOf(kSmallModel);
    ASSERT_GT(media.size(), 4u);
    printer_->SetFaults({"media/UpdateData ng skip=4 times=1"});
    EXPECT_EQ(Run("/restore", backup), 4);
    const CPopHeader held = Database();
    std::vector<std::string> expected = {Summary(held, "restore_ng", 1317)};
    for (size_t i = 0; i < media.size(); ++i)
        expected.push_back(MediaLine(*media[i], i < 4 ? "restore_ok" : "restore_ng"));
    EXPECT_EQ(LastLines(), expected);
    ExpectEveryListedMediaHeld(state_);

    printer_->SetFaults({});
    EXPECT_EQ(Run("/restore", backup), 0);
    expected = {Summary(Database(), "restore_ok", 1340)};
    for (const Media* item : media) expected.push_back(MediaLine(*item, "restore_ok"));
    EXPECT_EQ(LastLines(), expected);
}

// However a printer answers, a batch operation ends by its bound
// (OperationTimeoutMs), cancels the job it opened, and leaves the printer
// to the next operation.
TEST_F(Qunptvl, APrinterThatNeverFinishesHoldsAnOperationOnlyUntilItsBound)
{
    StartPrinter(kSmallModel);
    constexpr int kTightBound = 3000;
    constexpr int kDefaultBound = 5 * 60 * 1000;
    settings_->Set("OperationTimeoutMs", kTightBound);
    const std::string backup = (dir_ / "b.amb").string();
    struct Case {
        const char* what;
        const char* fault;
    };
    const Case cases[] = {
        {"endless status reports", "media/StartResource reports 1000000 50"},
        {"a printer that falls silent", "media/StartResource delay 600000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printer_->SetFaults({c.fault});
        const auto start = std::chrono::steady_clock::now();
        const testsupport::CommandResult run = RunSaying("/backup", backup);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_NE(run.errors.find("within its bound of 3 s (OperationTimeoutMs)"), std::string::npos) << run.errors;
        // Unbounded, the run would take minutes: the exchange limit or six
        // answer time-outs per call.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
        EXPECT_FALSE(fs::exists(backup));
        // The next operation runs under the default bound: on a loaded
        // machine a healthy backup alone can take a few seconds.
        printer_->SetFaults({});
        settings_->Set("OperationTimeoutMs", kDefaultBound);
        EXPECT_EQ(Run("/backup", backup), 0);
        settings_->Set("OperationTimeoutMs", kTightBound);
        fs::remove(backup);
    }
}

}  // namespace
