#pragma once
// File dialogs: the one setup every file dialog of the program gets from
// its Windows-style request, and a small service in front of them so that
// tests answer them. Filters are written in the Windows form
// "Name (*.a;*.b)|*.a;*.b|...||" (framework/file_filter.h turns them into
// Qt's).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QFileDialog;
class QWidget;

namespace keq::ui {

enum class FileDialogStyle {
    Open, // an existing file only
    // A new name may be typed; an existing file is taken without a question,
    // since every caller asks itself before it replaces a file's contents.
    ChooseSave,
    // As ChooseSave, for a file written in the form its extension names
    // (a report's text, CSV or HTML): a name keeps only an extension of the
    // dialog's own types, so that a market's symbol is no extension
    // ("Trend.CL" under CSV gives "Trend.CL.csv", not a text file named
    // "Trend.CL" because the system knows ".cl" for something else).
    SaveExport,
    // A document's Save As: a new name may be typed, and the dialog asks
    // before an existing file is replaced. The program opens a document by
    // its extension, so a name keeps only an extension of the dialog's own
    // types ("Breakout.ES" gives "Breakout.ES.keq", whatever the system
    // knows ".ES" for).
    SaveDocument,
};

struct FileDialogRequest {
    std::string title;
    std::string defaultExtension; // without the dot
    std::string filter;           // "Name (*.ext)|*.ext|...||"
    std::string proposedName;     // a name, or a path whose folder the dialog opens in
    FileDialogStyle style = FileDialogStyle::Open;
};

// Whether a save dialog of `style` keeps, besides its own types'
// extensions, one the system's MIME database knows for the name: only
// ChooseSave does (a file of trades, a saved layout), since no form is
// chosen by the name there.
bool KeepsSystemExtensions(FileDialogStyle style);

// The file a save dialog writes for `file` under a type whose extension is
// `typeExtension`: `file` itself when its name ends in a known extension,
// one of `ownExtensions` (those of the dialog's types) or, where
// `systemExtensions`, one the system's MIME database knows for the name
// ("x.html", "list.xml"); else the name with `typeExtension` added, so that
// a dot inside a name is no extension ("ES.Breakout" gives
// "ES.Breakout.keq", "NQ v1.2" gives "NQ v1.2.keq", "name." gives
// "name.keq"). A folder, and any name when `typeExtension` is empty, stay
// as they are.
QString NameForSaveType(const QString& file, const QString& typeExtension,
                        const QStringList& ownExtensions, bool systemExtensions = true);

// The name field's `text` (a name, or a path typed with it) once the type
// whose own extension is `typeExtension` is chosen in the list: a name that
// ends in an extension the dialog keeps (as NameForSaveType keeps it) takes
// the type's extension in its place ("report.htm" gives "report.csv"); any
// other name stays as typed ("NQ v1.4"), to get the extension when it is
// saved. A type without an extension of its own ("*.*") changes nothing.
QString NameAfterTypeChange(const QString& text, const QString& typeExtension,
                            const QStringList& ownExtensions, bool systemExtensions = true);

// The question asked before the file at `path` is replaced by a new one.
QString ReplaceFileQuestion(const QString& path);

// Sets `dialog` up for `request`. In a save dialog a name gets, as above,
// the first extension of the type chosen in the list ("htm" under "Web
// Files (*.htm;*.html)"), or `defaultExtension` under a type that names
// none ("All Files (*.*)"); an open dialog adds `defaultExtension` to a
// name without a dot.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// The chosen file of a dialog set up by ConfigureFileDialog that ended with
// Accepted, as UTF-8; nothing when no file is selected. A save dialog of
// the platform may have ignored the extension rule above: the name gets it
// here.
std::optional<std::string> ChosenFile(const QFileDialog& dialog);

// A file dialog for `request` owned by `parent` (none: the window dialogs
// belong to, DialogParent), run by `run` (exec when empty); the chosen
// file, nothing when cancelled.
std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogRequest& request,
                                         const std::function<int(QDialog&)>& run = {});

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // Empty list when cancelled.
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& filter,
                                  const QString& directory, bool multiple) = 0;
    // Empty when cancelled. `defaultSuffix` without the dot; `style` says
    // whether the dialog asks before an existing file is replaced
    // (SaveDocument) or the caller does (ChooseSave, SaveExport), and
    // which extensions a name keeps.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& proposedPath, const QString& defaultSuffix,
                             FileDialogStyle style) = 0;
};

// The installed service (the Qt dialogs unless a test installed another).
FileDialogService& FileDialogs();
std::shared_ptr<FileDialogService> SetFileDialogService(std::shared_ptr<FileDialogService> service);

} // namespace keq::ui
