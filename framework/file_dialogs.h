#pragma once
// File dialogs behind a small service, so that tests answer them. Filters
// are written in the Windows form "Name (*.a;*.b)|*.a;*.b|...||"; on Linux
// a pattern must match either case, as it does on Windows.
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace keq::ui {

// "Trade Files (*.txt, *.csv)|*.txt;*.csv|All Files (*.*)|*.*||" becomes
// "Trade Files (*.txt, *.csv) (*.txt *.TXT *.csv *.CSV);;All Files (*)".
QString QtFilterFromWindows(const QString& filter);
// The name filters of the n-th entry (for a chosen filter's default
// extension), e.g. {"*.keq"}.
QStringList WindowsFilterPatterns(const QString& filter, int index);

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
