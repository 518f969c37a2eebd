#pragma once
// File dialogs behind a small service, so that tests answer them. Filters
// are written in the Windows form "Name (*.a;*.b)|*.a;*.b|...||"
// (framework/file_filter.h turns them into Qt's).
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace keq::ui {

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // Empty list when cancelled.
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& filter,
                                  const QString& directory, bool multiple) = 0;
    // Empty when cancelled. `defaultSuffix` without the dot.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& proposedPath, const QString& defaultSuffix) = 0;
};

// The installed service (the Qt dialogs unless a test installed another).
FileDialogService& FileDialogs();
std::shared_ptr<FileDialogService> SetFileDialogService(std::shared_ptr<FileDialogService> service);

} // namespace keq::ui
