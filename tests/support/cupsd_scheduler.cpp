/*
 * Runs a private cupsd out of a temporary folder and drives it with the CUPS command line tools.
 * The constructor writes the configuration, starts the program and polls its port, so the object
 * is ready for use, or holds the reason why not, once it is built. The queue methods go through
 * Run, which points each tool at this scheduler, and judge success by the exit code; the
 * driverless queue also has to wait for work the scheduler does in the background.
 */
#include "tests/support/cupsd_scheduler.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/clock.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "/usr/sbin/cupsd";

// Enough of a PPD for lpadmin and lpoptions: two page sizes and a colour
// mode, which the scheduler offers as printer options, and an option of the
// maker's own. It takes PWG raster as it is, so that a driverless queue can
// be made of it (the scheduler asks such a printer for its raster formats).
std::string GenericPpd(const std::string& makeAndModel)
{
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TVLTEST.PPD\"\n*Manufacturer: \"Test\"\n"
           "*Product: \"(" + makeAndModel + ")\"\n*ModelName: \"" + makeAndModel + "\"\n"
           "*ShortNickName: \"" + makeAndModel + "\"\n*NickName: \"" + makeAndModel + "\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n"
           "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
           "*cupsFilter: \"application/vnd.cups-postscript 0 -\"\n*cupsFilter: \"image/pwg-raster 0 -\"\n"
           "*OpenUI *MediaList/Media List: PickOne\n*DefaultMediaList: Old\n"
           "*MediaList Old/Old list: \"\"\n*MediaList New/New list: \"\"\n*CloseUI: *MediaList\n"
           "*OpenUI *ColorModel/Color Mode: PickOne\n*DefaultColorModel: RGB\n"
           "*ColorModel RGB/Color: \"\"\n*ColorModel Gray/Grayscale: \"\"\n*CloseUI: *ColorModel\n"
           "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: A4\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
           "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
           "*ImageableArea Letter/US Letter: \"0 0 612 792\"\n"
           "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n"
           "*PaperDimension Letter/US Letter: \"612 792\"\n";
}

}  // namespace

std::optional<std::string> CupsdScheduler::Program()
{
    // Both are required, because a scheduler without lpadmin could run but get no queues.
    if (::access(kProgram, X_OK) != 0 || !HaveCommand("lpadmin")) return std::nullopt;
    return std::string(kProgram);
}

CupsdScheduler::CupsdScheduler()
{
    // Leaves the object unstarted with port 0 and no folders made; callers look at Started()
    // before they use it.
    if (!Program()) {
        error_ = "cupsd is not installed";
        return;
    }
    const fs::path root = folder_.Path();
    home_ = root / "home";
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "home"}) fs::create_directories(root / sub);
    // As root the scheduler drops to lp: the folders must be reachable.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // Under root, programs running as lp need to write here too, which the permissions set on the
    // root folder do not grant.
    fs::permissions(root / "tmp", fs::perms::all);
    // Chosen before the files are written, since the number goes into the Listen line, and later
    // into Server() and the driverless queue's address.
    port_ = FreeLoopbackPort();
    const bool root_user = ::geteuid() == 0;
    std::string files = "ServerRoot " + root.string() + "\nRequestRoot " + (root / "spool").string() +
                        "\nTempDir " + (root / "tmp").string() + "\nCacheDir " + (root / "cache").string() +
                        "\nStateDir " + (root / "state").string() + "\nErrorLog " +
                        (root / "log" / "error_log").string() + "\nAccessLog " +
                        (root / "log" / "access_log").string() + "\nPageLog " +
                        (root / "log" / "page_log").string() + "\n";
    // Only root can switch to another user, so an ordinary user's scheduler gets no such lines and
    // keeps running as that user.
    if (root_user) files += "User lp\nGroup lp\nSystemGroup root\n";
    WriteFile(root / "cups-files.conf", files);
    // Everyone may do everything: the scheduler lives only for the test.
    WriteFile(root / "cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) +
                                       "\nLogLevel warn\nBrowsing No\nWebInterface Yes\nDefaultAuthType None\n"
                                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                       "</Policy>\n");
    // "-f" keeps cupsd in the foreground. Otherwise it would detach, and the process id held here
    // would no longer be the scheduler's, so Stop would miss it. Its output is dropped, as nobody
    // reads it; messages go to the error log.
    if (!process_.Start({kProgram, "-f", "-c", (root / "cupsd.conf").string(), "-s",
                         (root / "cups-files.conf").string()},
                        false)) {
        error_ = "cupsd could not be started";
        return;
    }
    // The program starts before it listens, so the port is polled up to 200 times at 50 ms, about
    // 10 s in all.
    for (int i = 0; i < 200 && !AcceptsConnections(port_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Asked once more because the loop ends both on success and when the tries run out.
    started_ = AcceptsConnections(port_);
    if (!started_) error_ = "cupsd does not answer: " + ReadFile(root / "log" / "error_log");
}

// The body runs before the members are destroyed, so the scheduler has ended before its folder
// goes.
CupsdScheduler::~CupsdScheduler() { process_.Stop(); }

std::string CupsdScheduler::Server() const { return "127.0.0.1:" + std::to_string(port_); }

CommandResult CupsdScheduler::Run(const std::vector<std::string>& argv) const
{
    std::vector<std::string> command{"env", "CUPS_SERVER=" + Server(), "HOME=" + home_.string()};
    command.insert(command.end(), argv.begin(), argv.end());
    return RunCommand(command, {}, true);
}

bool CupsdScheduler::AddQueue(const std::string& name, const std::string& makeAndModel,
                              const std::string& deviceUri) const
{
    const fs::path ppd = folder_.Path() / (name + ".ppd");
    WriteFile(ppd, GenericPpd(makeAndModel));
    // The place of "-E" matters: after "-p" it enables the queue and lets it accept jobs, while
    // before it lpadmin would take it as a request for encryption.
    return Run({"lpadmin", "-p", name, "-E", "-v", deviceUri, "-P", ppd.string()}).exitCode == 0;
}

bool CupsdScheduler::AddRawQueue(const std::string& name, const std::string& deviceUri) const
{
    return Run({"lpadmin", "-p", name, "-E", "-v", deviceUri, "-m", "raw"}).exitCode == 0;
}

bool CupsdScheduler::AddDriverlessQueue(const std::string& name) const
{
    const std::string printer = name + "-printer";
    if (!AddQueue(printer, "Oxlen Driverless Printer", "ipp://127.0.0.1:9/ipp/print")) return false;
    // The new queue's device is the first queue, reached through this same scheduler: for the name
    // "Q" it is /printers/Q-printer on its own port. The first queue's device on port 9 is just an
    // address to fill the field, as only the description is asked for here.
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/printers/" + printer;
    if (Run({"lpadmin", "-p", name, "-E", "-v", uri, "-m", "everywhere"}).exitCode != 0) return false;
    // The scheduler asks the printer and writes the queue's description in
    // the background; until then the queue names no driver.
    platform::Clock& clock = platform::SystemClock();
    // Up to 200 rounds with 50 ms between them, so at least 10 s before giving up; running
    // lpoptions each round adds to that.
    for (int i = 0; i < 200; ++i) {
        const CommandResult options = Run({"lpoptions", "-p", name});
        if (options.output.find("IPP Everywhere") != std::string::npos) return true;
        // A logged failure ends the wait early. Whatever the result, the "-printer" queue stays in
        // the scheduler.
        if (ReadFile(folder_.Path() / "log" / "error_log").find(name + ": PPD creation failed") != std::string::npos)
            return false;
        clock.Sleep(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace testsupport
