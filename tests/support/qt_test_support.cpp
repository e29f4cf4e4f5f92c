#include "tests/support/qt_test_support.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QAction>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

#include <memory>

namespace qttest {

void ApplyFixedFont()
{
    QFont font("DejaVu Sans", 9);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

void WhenModal(std::function<void(QWidget* modal)> step, std::chrono::milliseconds limit)
{
    auto* timer = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    timer->setInterval(5);
    // When a dialog ends, the window under it is modal at once, but the ended
    // dialog's loop returns only after the round of events it ended in. A
    // step run from that round runs inside the ended loop, and a step that
    // waits holds that loop open: the code that opened the ended dialog does
    // not go on until the step gives up. So a window is taken once it is
    // modal on two ticks in a row, that is from a later round.
    auto seen = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, seen, step = std::move(step), limit] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool late = elapsed->elapsed() > limit.count();
        if (modal == nullptr && !late) return;
        if (!late && seen->data() != modal) {
            *seen = modal;
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        if (modal != nullptr) step(modal);
    });
    timer->start();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limit.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

namespace {

QString Name(const QObject* object)
{
    return object->objectName().isEmpty() ? QString(object->metaObject()->className()) : object->objectName();
}

// What is wrong with a text a user would read; empty when nothing.
QString Problem(QString text)
{
    text.remove('&');
    text = text.trimmed();
    static const QRegularExpression rawId("^\\d+$");
    static const QRegularExpression format("%[-+ #0]*\\d*(\\.\\d+)?(l|ll|h)?[sdiuxXcf]");
    if (text.isEmpty()) return "empty text";
    if (rawId.match(text).hasMatch()) return "raw id \"" + text + "\"";
    if (format.match(text).hasMatch()) return "unfilled format in \"" + text + "\"";
    return {};
}

void CheckActions(const QList<QAction*>& actions, const QString& where, std::vector<std::string>& problems)
{
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const QString problem = Problem(action->text());
        if (!problem.isEmpty()) problems.push_back((where + "/" + Name(action) + ": " + problem).toStdString());
        if (QMenu* menu = action->menu()) CheckActions(menu->actions(), Name(menu), problems);
    }
}

}  // namespace

std::vector<std::string> VisibleTextProblems(QWidget* window)
{
    std::vector<std::string> problems;
    const auto report = [&](const QObject* object, const QString& text) {
        const QString problem = Problem(text);
        if (!problem.isEmpty()) problems.push_back((Name(object) + ": " + problem).toStdString());
    };
    report(window, window->windowTitle());
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->property("tvlMayBeEmpty").toBool()) continue;
        if (label->text().isEmpty() && (!label->pixmap().isNull() || label->movie() != nullptr)) continue;
        report(label, label->text());
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || (button->text().isEmpty() && !button->icon().isNull())) continue;
        // The window system's own buttons (a scroll bar's, a menu's) carry
        // no text of ours.
        if (button->objectName().startsWith("qt_")) continue;
        report(button, button->text());
    }
    for (QGroupBox* box : window->findChildren<QGroupBox*>())
        if (box->isVisibleTo(window)) report(box, box->title());
    for (QTextEdit* edit : window->findChildren<QTextEdit*>())
        if (edit->isVisibleTo(window)) report(edit, edit->toPlainText());
    if (auto* bar = window->findChild<QMenuBar*>()) CheckActions(bar->actions(), Name(bar), problems);
    return problems;
}

std::vector<std::string> SqueezedControls(QWidget* window)
{
    std::vector<std::string> problems;
    const auto report = [&](const QWidget* widget, const char* what, int has, int needs) {
        problems.push_back(
            (Name(widget) + ": " + what + " " + QString::number(has) + " of " + QString::number(needs)).toStdString());
    };
    constexpr int kSlack = 1;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->isWindow() || widget->objectName().startsWith("qt_")) continue;
        bool inside = false;
        for (QWidget* up = widget->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(up) != nullptr || qobject_cast<QAbstractSpinBox*>(up) != nullptr ||
                qobject_cast<QComboBox*>(up) != nullptr) {
                inside = true;
                break;
            }
        }
        if (inside) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
            if (label->wordWrap()) {
                const int needs = label->heightForWidth(label->width());
                if (label->height() + kSlack < needs) report(label, "wrapped text height", label->height(), needs);
            } else if (label->width() + kSlack < label->sizeHint().width()) {
                report(label, "text width", label->width(), label->sizeHint().width());
            }
            continue;
        }
        if (qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr) {
            if (widget->width() + kSlack < widget->sizeHint().width())
                report(widget, "text width", widget->width(), widget->sizeHint().width());
        }
        const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QLineEdit*>(widget) != nullptr ||
                             qobject_cast<QComboBox*>(widget) != nullptr ||
                             qobject_cast<QAbstractSpinBox*>(widget) != nullptr || qobject_cast<QSlider*>(widget) != nullptr;
        if (control && widget->height() + kSlack < widget->minimumSizeHint().height())
            report(widget, "height", widget->height(), widget->minimumSizeHint().height());
    }
    return problems;
}

}  // namespace qttest
