// Shows the driver options of one print queue ("-p <queue>"); the exit codes
// are in the usage text (command_line_analyzer.cpp).

#include <QApplication>

#include <cstdio>

#include "drvutl/command_line_analyzer.h"
#include "drvutl/queue_options.h"
#include "drvutl/queue_properties_dlg.h"
#include "platform/launcher.h"

// RunLauncher calls the lambda once the name has passed its checks. The queue is loaded before
// QApplication is created, so a failure is reported on standard error without needing a display.
int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    return drvutl::RunLauncher(arguments, [&](const std::string& name) {
        drvutl::QueueInfo queue;
        std::string error;
        if (!drvutl::LoadQueue(name, &queue, &error)) {
            std::fprintf(stderr, "qunpdrvutl: the print queue \"%s\" cannot be had: %s\n", name.c_str(),
                         error.c_str());
            return false;
        }
        QApplication application(argc, argv);
        drvutl::QueuePropertiesDialog dialog(std::move(queue), drvutl::SaveQueueOptions, [](const std::string& url) {
            return platform::OpenWithDesktop(url).started;
        });
        // The dialog's result is dropped: however it is closed, the options were shown and the
        // exit code is kExitShown.
        dialog.exec();
        return true;
    });
}
