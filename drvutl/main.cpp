// Shows the driver options of one print queue ("-p <queue>") and ends with
// 0 when they were shown, 1 for a queue name too long, 2 without a queue
// name, 3 when the queue cannot be had.

#include <QApplication>

#include "drvutl/command_line_analyzer.h"
#include "drvutl/queue_options.h"
#include "drvutl/queue_properties_dlg.h"
#include "platform/launcher.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    return drvutl::RunLauncher(arguments, [&](const std::string& name) {
        drvutl::QueueInfo queue;
        std::string error;
        if (!drvutl::LoadQueue(name, &queue, &error)) return false;
        QApplication application(argc, argv);
        drvutl::QueuePropertiesDialog dialog(std::move(queue), drvutl::SaveQueueOptions, [](const std::string& url) {
            return platform::OpenWithDesktop(url).started;
        });
        dialog.exec();
        return true;
    });
}
