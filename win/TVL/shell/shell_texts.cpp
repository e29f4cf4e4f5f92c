#include "win/TVL/shell/shell_texts.h"

#include <QFile>
#include <QStyle>
#include <QWidget>

#include "common/foundation/ui_texts.h"
#include "platform/module_loader.h"

QString UiText(uint32_t id)
{
    return QString::fromStdString(LoadUiString(id));
}

QString UiLabel(uint32_t id)
{
    QString text = UiText(id);
    if (!text.isEmpty() && !text.endsWith(':')) text += ':';
    return text;
}

QString FormatUiText(const std::string& format, const std::string& value)
{
    std::string text = format;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return QString::fromStdString(text);
}

QIcon ThemedIcon(const char* name)
{
    // Our own icons lie in "icons" beside the program.
    const QString own = QString::fromStdString((platform::ProgramFolder() / "icons").string()) + "/" + name + ".svg";
    return QIcon::fromTheme(name, QFile::exists(own) ? QIcon(own) : QIcon());
}

QIcon ApplicationIcon()
{
    return ThemedIcon("tavolin");
}

int CheckColumnWidth(const QWidget* list)
{
    const QStyle* style = list->style();
    return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) +
           4 * style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
}
