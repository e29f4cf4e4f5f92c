// tvl-screens: renders every screen of AllScreens() into a folder.
//   tvl-screens --out DIR [--suffix TEXT] [--only NAME] [--focus 1]
// The pictures are <name><suffix>.png. Exit code 1 when a window could not
// be made or shown, shows an empty text or a raw id, or is too small for a
// control (each named on standard error). --focus 1 also prints each window's tab order.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "common/document/tvl_doc.h"
#include "common/foundation/operating_mode.h"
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

// The order in which Tab walks the window's controls, one a line, for
// reading beside the picture; a step that goes back up the window is
// marked, as it is the usual sign of a control added out of order.
void PrintFocusChain(const char* name, QWidget* window)
{
    std::printf("focus %s:\n", name);
    QWidget* widget = window;
    QPoint previous(-1, -1);
    for (int guard = 0; guard < 200; ++guard) {
        widget = widget->nextInFocusChain();
        if (widget == window) break;
        if (!widget->isVisibleTo(window) || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
        const QPoint at = widget->mapTo(window, QPoint(0, 0));
        const bool upwards = previous.y() >= 0 && at.y() + 4 < previous.y();
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        std::printf("  %s %-28s %-22s %4d,%-4d %s\n", upwards ? "^" : " ", widget->metaObject()->className(),
                    widget->objectName().toStdString().c_str(), at.x(), at.y(), text.toStdString().c_str());
        previous = at;
    }
    // Two controls with the same Alt key: the key reaches only the first.
    std::map<QChar, QStringList> keys;
    const auto note = [&](const QString& text) {
        const qsizetype at = text.indexOf(QRegularExpression("&[^&]"));
        if (at >= 0) keys[text.at(at + 1).toLower()] << text;
    };
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(window)) note(button->text());
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window) && label->buddy() != nullptr) note(label->text());
    for (const auto& [key, texts] : keys)
        if (texts.size() > 1) std::printf("  ! Alt+%s: %s\n", QString(key).toStdString().c_str(), texts.join(" | ").toStdString().c_str());
}

// The screens show the ordinary mode (0) whatever lies beside tvl-screens;
// the pages of the colour-matching edition switch to mode 1 while they are
// made (ColourMatchingEdition in screens.cpp), so both modes' pages are
// rendered from any build.
class OrdinaryModeEnvironment : public StartupEnvironment {
public:
    int ProbeOperatingMode() override { return 0; }
};

}  // namespace

int main(int argc, char** argv)
{
    std::string out, suffix, only;
    bool focus = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        else if (std::strcmp(argv[i], "--suffix") == 0) suffix = argv[i + 1];
        else if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        else if (std::strcmp(argv[i], "--focus") == 0) focus = std::strcmp(argv[i + 1], "1") == 0;
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: tvl-screens --out DIR [--suffix TEXT] [--only NAME] [--focus 1]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QtShellWindows::ApplyLook();
    qttest::ApplyFixedFont();
    QDir().mkpath(QString::fromStdString(out));

    OrdinaryModeEnvironment environment;
    CTVLApp app(environment);
    CTVLDoc document;
    ScreenContext context{app, document};
    int failures = 0;
    for (const Screen& screen : AllScreens()) {
        if (!only.empty() && only != screen.name) continue;
        OperatingMode::SetMode(0);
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
        // A control cut by its window's size is cut on a display too.
        for (const std::string& problem : qttest::SqueezedControls(window)) {
            std::fprintf(stderr, "tvl-screens: %s: squeezed %s\n", screen.name, problem.c_str());
            ++failures;
        }
        if (focus) PrintFocusChain(screen.name, window);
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
