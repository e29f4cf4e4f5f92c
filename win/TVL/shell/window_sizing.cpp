#include "win/TVL/shell/window_sizing.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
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
            FitWindowToLayout(window);
            return false;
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
