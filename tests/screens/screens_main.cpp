// tvl-screens: renders every screen of AllScreens() into a folder.
//   tvl-screens --out DIR [--suffix TEXT] [--only NAME]
// The pictures are <name><suffix>.png. Exit code 1 when a window could not
// be made or shown, or shows an empty text or a raw id (each named on
// standard error).

#include <QApplication>
#include <QDir>
#include <QPainter>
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

namespace {

// The offscreen platform draws no frame, so the picture gets a plain title
// bar of its own: a window's title (a wizard's "2 of 3", a dialog named
// after the wrong command) is part of what the operator sees.
QPixmap WithTitleBar(QWidget* window)
{
    const QPixmap content = window->grab();
    const qreal ratio = content.devicePixelRatio();
    const QFontMetrics metrics(window->font());
    const int bar = metrics.height() + 10;
    const QSize logical = content.deviceIndependentSize().toSize();
    QPixmap picture(QSize(logical.width(), logical.height() + bar) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(QColor(0x3c, 0x3c, 0x3c));
    QPainter painter(&picture);
    painter.setFont(window->font());
    painter.setPen(Qt::white);
    const QString title = metrics.elidedText(window->windowTitle(), Qt::ElideRight, logical.width() - 16);
    painter.drawText(QRect(8, 0, logical.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.drawPixmap(0, bar, content);
    painter.end();
    return picture;
}

}  // namespace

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
        if (!shown || !WithTitleBar(window).save(file)) {
            std::fprintf(stderr, "tvl-screens: %s: the window cannot be shown or saved\n", screen.name);
            ++failures;
        } else {
            std::printf("%s  [%s]\n", file.toStdString().c_str(), window->windowTitle().toStdString().c_str());
        }
        window->hide();
        delete window;
    }
    return failures == 0 ? 0 : 1;
}
