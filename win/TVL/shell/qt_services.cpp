/*
 * Puts Qt's message box and file dialogs behind the program's service interfaces, whose requests
 * carry Win32 style bits and filter strings. The small functions at the top translate a style into
 * buttons and an icon, and the pressed button back into an ID value. Show logs the request, has
 * MakeBox build the box and waits for its answer. ShowFileDialog sets up a QFileDialog from its
 * request, with the filters that NameFiltersOf makes.
 */
#include "win/TVL/shell/qt_services.h"

#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QStyle>

#include "common/foundation/app_log.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

// MB_YESNO | MB_ICONQUESTION is 0x24: the low digit 4 picks Yes and No here, and the 0x20 picks
// the question mark in IconOf. An unlisted type gets a lone Ok.
QMessageBox::StandardButtons ButtonsOf(uint32_t style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(uint32_t style)
{
    switch (style & 0xF0u) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

const char* IconNameOf(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical: return "dialog-error";
    case QMessageBox::Question: return "dialog-question";
    case QMessageBox::Warning: return "dialog-warning";
    case QMessageBox::Information: return "dialog-information";
    default: return nullptr;
    }
}

int AnswerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return 4;   // IDRETRY
    case QMessageBox::Ignore: return 5;  // IDIGNORE
    // A button without a case of its own, Cancel among them, counts as IDCANCEL.
    default: return IDCANCEL;
    }
}

}  // namespace

QMessageBox* QtMessageBoxService::MakeBox(const MessageBoxRequest& request)
{
    auto* box = new QMessageBox(IconOf(request.style), QString::fromStdString(request.caption),
                                QString::fromStdString(request.text), ButtonsOf(request.style),
                                WidgetOf(request.parent));
    box->setObjectName("messageBox");
    // Otherwise Qt guesses the format, and a text that looks like HTML would lose its tags.
    box->setTextFormat(Qt::PlainText);
    // Without an icon theme (a bare window manager, the offscreen pictures)
    // the style's marks are small bitmaps that blur on a 2x screen; ours
    // are drawn.
    if (const char* name = IconNameOf(box->icon()); name != nullptr && !QIcon::hasThemeIcon(name)) {
        const QIcon own = ThemedIcon(name);
        const int size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
        // The size is in logical pixels: 32 on a 2x screen asks for a 64-pixel drawing. Without a
        // file of ours the icon is null and the style's mark stays.
        if (!own.isNull()) box->setIconPixmap(own.pixmap(QSize(size, size), box->devicePixelRatio()));
    }
    return box;
}

int QtMessageBoxService::Show(const MessageBoxRequest& request)
{
    TVL_APP_LOG(APP_LOG_INFO, request.style, "message box [%s] %s", request.caption.c_str(), request.text.c_str());
    QMessageBox* box = MakeBox(request);
    const int answer = AnswerOf(box->exec());
    delete box;
    return answer;
}

QStringList NameFiltersOf(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // Steps through pairs of description and patterns. "Media|*.am1x;*.amb||" splits into four
    // parts: the first pair gives "Media (*.am1x *.amb)", and the empty second pair ends the list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed().replace(';', ' ');
        if (description.isEmpty() || patterns.isEmpty()) break;
        const QString suffix = " (" + patterns + ")";
        // A description that already ends in its patterns, with or without a space before the
        // bracket, is not given them twice.
        filters << (description.endsWith(suffix) || description.endsWith("(" + patterns + ")")
                        ? description
                        : description + suffix);
    }
    return filters;
}

int QtFileDialogService::ShowFileDialog(const FileDialogRequest& request, std::string& chosenPath)
{
    QFileDialog dialog(WidgetOf(request.parent));
    dialog.setObjectName("fileDialog");
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (request.open)
        dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so a missing flag has to switch the question
    // off.
    if ((request.flags & OFN_OVERWRITEPROMPT) == 0) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFiltersOf(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    // The folder comes before the name, since a name without a path belongs to the folder the
    // dialog is in.
    if (!request.initialFolder.empty()) dialog.setDirectory(QString::fromStdString(request.initialFolder));
    if (!request.initialName.empty()) dialog.selectFile(QString::fromStdString(request.initialName));
    // A cancel leaves chosenPath as the caller had it.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    chosenPath = dialog.selectedFiles().front().toStdString();
    return IDOK;
}

std::string QtFileDialogService::BrowseForFolder(WindowHandle owner, const std::string& initialFolder)
{
    // A cancel gives an empty string.
    return QFileDialog::getExistingDirectory(WidgetOf(owner), {}, QString::fromStdString(initialFolder),
                                             QFileDialog::ShowDirsOnly)
        .toStdString();
}
