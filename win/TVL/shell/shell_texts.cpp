/*
 * Gives the windows their texts by id, their icons and their list column widths. Texts come from
 * LoadUiString, and FitColumnsToContent takes CheckColumnWidth as the least width of a column.
 */
#include "win/TVL/shell/shell_texts.h"

#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

#include "common/foundation/ui_texts.h"
#include "platform/module_loader.h"

QString UiText(uint32_t id)
{
    return QString::fromStdString(LoadUiString(id));
}

QString UiLabel(uint32_t id)
{
    QString text = UiText(id);
    // An empty text stays empty instead of becoming a lone colon.
    if (!text.isEmpty() && !text.endsWith(':')) text += ':';
    return text;
}

QString FormatUiText(const std::string& format, const std::string& value)
{
    std::string text = format;
    // Only the first %s is replaced and the value goes in as it is, so a percent sign inside it
    // does no harm.
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return QString::fromStdString(text);
}

QIcon ThemedIcon(const char* name)
{
    // Our own icons lie in "icons" beside the program.
    const QString own = QString::fromStdString((platform::ProgramFolder() / "icons").string()) + "/" + name + ".svg";
    // The desktop theme's icon wins over ours; with neither, the result is a null icon, which
    // MakeBox tests for.
    return QIcon::fromTheme(name, QFile::exists(own) ? QIcon(own) : QIcon());
}

QIcon ApplicationIcon()
{
    return ThemedIcon("tavolin");
}

void FitColumnsToContent(QTreeView* list, std::initializer_list<int> names)
{
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(std::max(header->minimumSectionSize(), CheckColumnWidth(list)));
    for (int column = 0; column < header->count(); ++column) {
        const bool name = std::find(names.begin(), names.end(), column) != names.end();
        header->setSectionResizeMode(column, name ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
}

int CheckColumnWidth(const QWidget* list)
{
    const QStyle* style = list->style();
    // An indicator of 16 and a margin of 2 give 16 + 4 * 2 + 8 = 32.
    return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) +
           4 * style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
}
