/*
 * Applies a FileDialogRequest to a QFileDialog and reads the chosen path back afterwards.
 */
#include "dialogs/file_dialogs.h"

#include <QFileDialog>

#include "framework/file_filter.h"

namespace keq::ui {

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request)
{
    dialog.setWindowTitle(QString::fromStdString(request.title));
    dialog.setSizeGripEnabled(true);
    const QStringList filters = QtFileFilters(request.filter);
    // If the filter converts to no entries, the dialog keeps its own default filters.
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    switch (request.style) {
        case FileDialogStyle::Open:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogStyle::ChooseSave:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // Qt's overwrite question is switched off for this style.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
            break;
    }
    if (!request.proposedName.empty())
        dialog.selectFile(QString::fromStdString(request.proposedName));
}

std::optional<std::string> ChosenFile(const QFileDialog& dialog)
{
    const QStringList files = dialog.selectedFiles();
    // Only the first selected path is used; an empty path counts as no choice.
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return files.front().toStdString();
}

} // namespace keq::ui
