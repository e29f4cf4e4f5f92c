// tvl-screens: renders every screen of AllScreens() into a folder.
//   tvl-screens --out DIR [--suffix TEXT] [--only NAME]
// The pictures are <name><suffix>.png. Exit code 1 when a window could not
// be made or shown, or shows an empty text or a raw id (each named on
// standard error).

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/document/tvl_doc.h"
#include "common/foundation/ui_texts.h"
#include "tests/screens/screens.h"
#include "tests/support/qt_test_support.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/startup_environment.h"
#include "win/TVL/tvl_app.h"

int main(int argc, char** argv)
{
    std::string out, suffix, only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        else if (std::strcmp(argv[i], "--suffix") == 0) suffix = argv[i + 1];
        else if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: tvl-screens --out DIR [--suffix TEXT] [--only NAME]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QtShellWindows::ApplyLook();
    qttest::ApplyFixedFont();
    QDir().mkpath(QString::fromStdString(out));

    StartupEnvironment environment;
    CTVLApp app(environment);
    CTVLDoc document;
    ScreenContext context{app, document};
    int failures = 0;
    for (const Screen& screen : AllScreens()) {
        if (!only.empty() && only != screen.name) continue;
        QWidget* widget = screen.make(context);
        if (widget == nullptr) {
            std::fprintf(stderr, "tvl-screens: %s: the window cannot be made\n", screen.name);
            ++failures;
            continue;
        }
        widget->show();
        QWidget* window = widget->window();
        const bool shown = qttest::WaitFor([&] { return window->isVisible(); });
        // Queued reports and layouts settle.
        for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
        for (const std::string& problem : qttest::VisibleTextProblems(window)) {
            std::fprintf(stderr, "tvl-screens: %s: %s\n", screen.name, problem.c_str());
            ++failures;
        }
        const QString file = QString::fromStdString(out + "/" + screen.name + suffix + ".png");
        if (!shown || !window->grab().save(file)) {
            std::fprintf(stderr, "tvl-screens: %s: the window cannot be shown or saved\n", screen.name);
            ++failures;
        } else {
            std::printf("%s\n", file.toStdString().c_str());
        }
        window->hide();
        delete window;
    }
    return failures == 0 ? 0 : 1;
}
