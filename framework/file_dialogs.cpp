#include "framework/file_dialogs.h"

#include <QFileDialog>

#include "framework/file_filter.h"

namespace keq::ui {

namespace {

class QtFileDialogService : public FileDialogService {
public:
    QStringList openFiles(QWidget* parent, const QString& title, const QString& filter,
                          const QString& directory, bool multiple) override
    {
        const QString qtFilter = QtFileFilter(filter.toStdString());
        if (multiple)
            return QFileDialog::getOpenFileNames(parent, title, directory, qtFilter);
        const QString one = QFileDialog::getOpenFileName(parent, title, directory, qtFilter);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }

    QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                     const QString& proposedPath, const QString& defaultSuffix) override
    {
        QFileDialog dialog(parent, title, proposedPath, QtFileFilter(filter.toStdString()));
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
