/*
 * Turns a document file's status into the texts of the properties dialog and shows that dialog.
 * ShowFileProperties reads them through ReadFileProperties and gives up silently when that fails,
 * so a missing or unreadable file opens no window at all.
 */
#include "app/file_properties.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "app/file_props_dlg.h"
#include "framework/dialog_parent.h"
#include "trades/shared_functions.h"

namespace keq::app {

std::optional<FilePropertiesTexts> ReadFileProperties(const QString& path,
                                                      const QString& tradesFile,
                                                      const QString& fileType, int fileVersion)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    // The file is opened only to prove that it can be read; it closes again when `file` goes out
    // of scope.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QFileInfo info(file);
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.metadataChangeTime();
    const QLocale locale;
    FilePropertiesTexts t;
    t.path = path;
    t.tradesFile = tradesFile;
    t.fileType = fileType;
    t.version = QString::fromStdString(FormatVersion(fileVersion));
    // Both times are shown in local time, in the long format of the default locale.
    t.created = locale.toString(created.toLocalTime(), QLocale::LongFormat);
    t.modified = locale.toString(info.lastModified().toLocalTime(), QLocale::LongFormat);
    // Plain digits without the locale's grouping, so 1234567 bytes shows as "1234567".
    t.size = QString::number(static_cast<qulonglong>(info.size()));
    return t;
}

void ShowFileProperties(const QString& path, const QString& tradesFile, const QString& fileType,
                        int fileVersion)
{
    const std::optional<FilePropertiesTexts> t =
        ReadFileProperties(path, tradesFile, fileType, fileVersion);
    if (!t)
        return;
    ui::FilePropsDlg dialog(ui::DialogParent());
    dialog.path = t->path;
    dialog.tradesFile = t->tradesFile;
    dialog.fileType = t->fileType;
    dialog.version = t->version;
    dialog.created = t->created;
    dialog.modified = t->modified;
    dialog.size = t->size;
    dialog.exec();
}

} // namespace keq::app
