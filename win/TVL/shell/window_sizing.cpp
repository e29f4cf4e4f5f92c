#include "win/TVL/shell/window_sizing.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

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
    const bool placedByQt = qobject_cast<QDialog*>(window) != nullptr && !window->testAttribute(Qt::WA_Moved);
    const QSize placed = window->size();
    static_cast<QObject*>(window)->event(event);
    if (!FitWindowToLayout(window) || !placedByQt || window->size() == placed) return;
    const QSize grown = window->size() - placed;
    QPoint at = window->pos() - QPoint(grown.width() / 2, grown.height() / 2);
    if (const QScreen* screen = window->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - window->frameGeometry().width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - window->frameGeometry().height())));
    }
    window->move(at);
    // Still Qt's placement, not one the window asked for.
    window->setAttribute(Qt::WA_Moved, false);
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
    QLayout* layout = window != nullptr ? window->layout() : nullptr;
    if (layout == nullptr) return {};
    QSize need = layout->totalMinimumSize();
    const QVariant own = window->property(kOwnMinimum);
    if (own.isValid()) need = need.expandedTo(own.toSize());
    else need = need.expandedTo(window->minimumSize());
    if (layout->hasHeightForWidth())
        need.setHeight(std::max(need.height(), layout->totalMinimumHeightForWidth(std::max(width, need.width()))));
    return need;
}

bool FitWindowToLayout(QWidget* window)
{
    if (!Sized(window)) return false;
    if (!window->property(kOwnMinimum).isValid()) window->setProperty(kOwnMinimum, window->minimumSize());
    window->layout()->activate();
    const QSize need = LayoutNeed(window, window->width());
    if (window->minimumSize() != need) window->setMinimumSize(need);
    const QSize grown = window->size().expandedTo(need);
    if (grown != window->size()) window->resize(grown);
    return true;
}
