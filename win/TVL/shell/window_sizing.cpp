#include "win/TVL/shell/window_sizing.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The window's minimum before the sizing first touched it (what its code
// asked for), kept so that a later fit can lower the layout's part again.
constexpr const char* kOwnMinimum = "tvlOwnMinimumSize";
constexpr const char* kFitPending = "tvlFitPending";

bool Sized(const QWidget* window)
{
    if (window == nullptr || !window->isWindow() || window->layout() == nullptr) return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    // These size themselves, each by rules of its own.
    if (qobject_cast<const QMessageBox*>(window) != nullptr || qobject_cast<const QFileDialog*>(window) != nullptr)
        return false;
    if (window->layout()->sizeConstraint() == QLayout::SetFixedSize) return false;
    if (!window->property(kOwnMinimum).isValid() && window->minimumSize() == window->maximumSize()) return false;
    return true;
}

// Shows a window fitted to its layout before it reaches the screen. A window
// fills its texts in its own show handling (a presenter's first answer) and
// a dialog places itself there, centred on its owner: the window is fitted
// before (so that it is placed at about its size) and again after, with the
// texts in, and a dialog placed by Qt is centred again on the size it grew
// to. Growing it later, once it is mapped, would race with the window
// manager's placement: the size request carries a position the window
// manager has not yet confirmed, and the window can land in a corner.
void ShowFitted(QWidget* window, QEvent* event)
{
    FitWindowToLayout(window);
    FitWindowToScreen(window);
    const bool placedByQt = qobject_cast<QDialog*>(window) != nullptr && !window->testAttribute(Qt::WA_Moved);
    const QSize placed = window->size();
    static_cast<QObject*>(window)->event(event);
    if (!FitWindowToLayout(window)) return;
    if (!placedByQt || window->size() == placed) {
        FitWindowToScreen(window);
        return;
    }
    const QSize grown = window->size() - placed;
    window->move(window->pos() - QPoint(grown.width() / 2, grown.height() / 2));
    FitWindowToScreen(window);
    // Still Qt's placement, not one the window asked for.
    window->setAttribute(Qt::WA_Moved, false);
}

// The screen the window opens on: the one under its middle.
const QScreen* ScreenOf(const QWidget* window)
{
    if (const QScreen* under = QGuiApplication::screenAt(window->geometry().center())) return under;
    return window->screen();
}

// What the window manager adds around a window: a title bar as high as
// the style draws one and borders as wide as its window frames', or what
// the window manager reports once the window is mapped where that is more.
// The guess holds before the window is mapped too, so the room a window was
// fitted to does not grow under it once it shows.
QMargins FrameMargins(const QWidget* window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
    const QStyle* style = window->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    QMargins margins(border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), border, border);
    if (const QWindow* handle = window->windowHandle(); handle != nullptr && handle->isVisible()) {
        const QMargins known = handle->frameMargins();
        margins = QMargins(std::max(margins.left(), known.left()), std::max(margins.top(), known.top()),
                           std::max(margins.right(), known.right()), std::max(margins.bottom(), known.bottom()));
    }
    return margins;
}

// Moves the window, at `size`, wholly into the room (as far as it fits).
void PlaceWithin(QWidget* window, const QRect& room, const QSize& size)
{
    QRect fitted(window->geometry().topLeft(), size);
    fitted.moveLeft(std::max(room.left(), std::min(fitted.left(), room.right() + 1 - size.width())));
    fitted.moveTop(std::max(room.top(), std::min(fitted.top(), room.bottom() + 1 - size.height())));
    if (fitted.topLeft() == window->geometry().topLeft()) {
        // Where it is: a size alone, no position the window manager would
        // have to take again.
        if (size != window->size()) window->resize(size);
        return;
    }
    // A fit, not a place the window asked for: a dialog not yet placed is
    // still centred on its owner by Qt.
    const bool moved = window->testAttribute(Qt::WA_Moved);
    window->setGeometry(fitted);
    window->setAttribute(Qt::WA_Moved, moved);
}

// What the window's layout alone needs at `width`, without a minimum of
// the window's own.
QSize OwnLayoutNeed(const QWidget* window, int width)
{
    QLayout* layout = window->layout();
    QSize need = layout->totalMinimumSize();
    if (layout->hasHeightForWidth())
        need.setHeight(std::max(need.height(), layout->totalMinimumHeightForWidth(std::max(width, need.width()))));
    return need;
}

// The window's minimum on its screen: a minimum of its own (the main
// window's first-run size) gives way to a screen too small for it, what its
// layout needs does not, as the controls would be cut off.
QSize WithinScreen(const QWidget* window, QSize need, int width)
{
    const QRect room = ScreenRoom(window);
    if (!room.isValid()) return need;
    return need.boundedTo(room.size()).expandedTo(OwnLayoutNeed(window, width));
}

class LayoutSizing : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::LayoutRequest:
        case QEvent::Resize:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !window->isVisible() || !Sized(window)) return false;
        if (event->type() == QEvent::Show) {
            if (event->spontaneous()) return false;
            ShowFitted(window, event);
            return true;
        }
        // The layout takes its own request only after the filters, and a
        // resize is still under way: fit once both are done.
        if (window->property(kFitPending).toBool()) return false;
        window->setProperty(kFitPending, true);
        QMetaObject::invokeMethod(
            window,
            [guard = QPointer<QWidget>(window)] {
                if (guard.isNull()) return;
                guard->setProperty(kFitPending, false);
                if (guard->isVisible()) FitWindowToLayout(guard);
            },
            Qt::QueuedConnection);
        return false;
    }
};

}  // namespace

void InstallLayoutSizing(QApplication& application)
{
    static const char* const kInstalled = "tvlLayoutSizing";
    if (application.property(kInstalled).toBool()) return;
    application.setProperty(kInstalled, true);
    application.installEventFilter(new LayoutSizing(&application));
}

QSize LayoutNeed(const QWidget* window, int width)
{
    if (window == nullptr || window->layout() == nullptr) return {};
    const QVariant own = window->property(kOwnMinimum);
    const QSize need = window->layout()->totalMinimumSize().expandedTo(own.isValid() ? own.toSize() : window->minimumSize());
    return need.expandedTo(OwnLayoutNeed(window, std::max(width, need.width())));
}

QRect ScreenRoom(const QWidget* window)
{
    const QScreen* screen = window != nullptr ? ScreenOf(window) : nullptr;
    if (screen == nullptr) return {};
    const QMargins frame = FrameMargins(window);
    return screen->availableGeometry().adjusted(frame.left(), frame.top(), -frame.right(), -frame.bottom());
}

void FitWindowToScreen(QWidget* window)
{
    if (window == nullptr || !window->isWindow() || window->isMaximized() || window->isFullScreen()) return;
    const QRect room = ScreenRoom(window);
    if (!room.isValid()) return;
    if (!FitWindowToLayout(window) && window->minimumSize() != window->minimumSize().boundedTo(room.size()))
        window->setMinimumSize(window->minimumSize().boundedTo(room.size()));
    // Larger than the screen: as large as the screen lets it be (its
    // layout's minimum still holds); then wholly on the screen.
    PlaceWithin(window, room, window->size().boundedTo(room.size()).expandedTo(window->minimumSize()));
}

bool FitWindowToLayout(QWidget* window)
{
    if (!Sized(window)) return false;
    if (!window->property(kOwnMinimum).isValid()) window->setProperty(kOwnMinimum, window->minimumSize());
    window->layout()->activate();
    const QSize need = WithinScreen(window, LayoutNeed(window, window->width()), window->width());
    if (window->minimumSize() != need) window->setMinimumSize(need);
    const QSize grown = window->size().expandedTo(need);
    if (grown == window->size()) return true;
    // Grown by a text filled in: kept on its screen.
    if (const QRect room = ScreenRoom(window); room.isValid()) PlaceWithin(window, room, grown);
    else window->resize(grown);
    return true;
}
