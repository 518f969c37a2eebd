#pragma once
// The file dialogs the document, writer and layout code ask for, set up
// from their Windows-style requests (title, default extension, filter,
// proposed name) so that all of them behave alike.
#include <optional>
#include <string>

class QFileDialog;

namespace keq::ui {

enum class FileDialogStyle {
    Open, // an existing file only
    // A new name may be typed; an existing file is taken without a question,
    // since every caller asks itself before it replaces a file's contents.
    ChooseSave,
};

struct FileDialogRequest {
    std::string title;
    std::string defaultExtension; // without the dot; added when none typed
    std::string filter;           // "Name (*.ext)|*.ext|...||"
    std::string proposedName;     // a name, or a path whose folder the dialog opens in
    FileDialogStyle style = FileDialogStyle::Open;
};

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// The chosen file of a dialog that ended with Accepted, as UTF-8; nothing
// when no file is selected.
std::optional<std::string> ChosenFile(const QFileDialog& dialog);

} // namespace keq::ui
