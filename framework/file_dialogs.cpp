#include "framework/file_dialogs.h"

#include <QFileDialog>

namespace keq::ui {

namespace {

QString CaseInsensitivePatterns(const QString& patterns)
{
    QStringList out;
    for (QString p : patterns.split(';', Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p == "*.*" || p == "*") {
            out << "*";
            continue;
        }
        out << p;
        if (p.toUpper() != p)
            out << p.toUpper();
        if (p.toLower() != p)
            out << p.toLower();
    }
    out.removeDuplicates();
    return out.join(' ');
}

class QtFileDialogService : public FileDialogService {
public:
    QStringList openFiles(QWidget* parent, const QString& title, const QString& filter,
                          const QString& directory, bool multiple) override
    {
        const QString qtFilter = QtFilterFromWindows(filter);
        if (multiple)
            return QFileDialog::getOpenFileNames(parent, title, directory, qtFilter);
        const QString one = QFileDialog::getOpenFileName(parent, title, directory, qtFilter);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }

    QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                     const QString& proposedPath, const QString& defaultSuffix) override
    {
        QFileDialog dialog(parent, title, proposedPath, QtFilterFromWindows(filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }
};

std::shared_ptr<FileDialogService>& Installed()
{
    static std::shared_ptr<FileDialogService> service = std::make_shared<QtFileDialogService>();
    return service;
}

} // namespace

QString QtFilterFromWindows(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        entries << QStringLiteral("%1 (%2)").arg(parts[i], CaseInsensitivePatterns(parts[i + 1]));
    }
    return entries.join(";;");
}

QStringList WindowsFilterPatterns(const QString& filter, int index)
{
    const QStringList parts = filter.split('|');
    const int at = 2 * index + 1;
    if (index < 0 || at >= parts.size())
        return {};
    return parts[at].split(';', Qt::SkipEmptyParts);
}

FileDialogService& FileDialogs()
{
    return *Installed();
}

std::shared_ptr<FileDialogService> SetFileDialogService(std::shared_ptr<FileDialogService> service)
{
    auto previous = Installed();
    Installed() = service ? std::move(service) : std::make_shared<QtFileDialogService>();
    return previous;
}

} // namespace keq::ui
