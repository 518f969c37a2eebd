#include "framework/file_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QSignalBlocker>

#include "framework/dialog_parent.h"
#include "framework/file_filter.h"
#include "framework/message_box_qt.h"

namespace keq::ui {

namespace {

// The extension each type of a save dialog's list names itself (empty for
// "*.*"), in the order of QFileDialog::nameFilters.
constexpr const char* kTypeExtensionsProperty = "keqTypeExtensions";
// What a name gets under a type that names no extension.
constexpr const char* kFallbackExtensionProperty = "keqFallbackExtension";
// Every extension the patterns of the dialog's types name.
constexpr const char* kOwnExtensionsProperty = "keqOwnExtensions";
// Whether a name also keeps an extension the system knows.
constexpr const char* kSystemExtensionsProperty = "keqSystemExtensions";
// Whether the user is asked before an existing file is replaced.
constexpr const char* kAsksBeforeReplacingProperty = "keqAsksBeforeReplacing";
// Set once Qt's own dialog took the name, and asked where it asks.
constexpr const char* kAskedInDialogProperty = "keqAskedInDialog";

QString ChosenTypeExtension(const QFileDialog& dialog)
{
    const QStringList extensions = dialog.property(kTypeExtensionsProperty).toStringList();
    const qsizetype chosen = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    if (chosen < 0 || chosen >= extensions.size())
        return dialog.defaultSuffix();
    return extensions[chosen].isEmpty() ? dialog.property(kFallbackExtensionProperty).toString()
                                        : extensions[chosen];
}

QString SaveName(const QFileDialog& dialog, const QString& file)
{
    return NameForSaveType(file, ChosenTypeExtension(dialog),
                           dialog.property(kOwnExtensionsProperty).toStringList(),
                           dialog.property(kSystemExtensionsProperty).toBool());
}

// Qt picks in its list what the name field names, and a pick counts before
// the field: neither may happen behind a name the program puts there. The
// field's signals are held back for that, so the Save button is brought up
// to date with the new name here (Qt's own slot; where a later Qt lacks
// it, the button keeps the state of the name before).
void PutName(QFileDialog& dialog, QLineEdit& edit, const QString& name)
{
    {
        const QSignalBlocker quiet(&edit);
        edit.setText(name);
    }
    if (auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView")))
        list->selectionModel()->clear(); // the detail view shares it
    QMetaObject::invokeMethod(&dialog, "_q_updateOkButton");
}

// Qt's own dialog, on a type chosen in its list, puts the new type's
// extension in place of whatever follows the last dot of the name, which
// cuts "NQ v1.4" to "NQ v1.keq". Its handler gives way to one that keeps
// the name unless it ends in an extension the dialog keeps.
void KeepNamesOnTypeChange(QFileDialog& dialog)
{
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!types || !edit)
        return; // a platform dialog
    // Also takes away this handler where it was put before.
    QObject::disconnect(types, &QComboBox::activated, &dialog, nullptr);
    QObject::connect(types, &QComboBox::activated, &dialog, [&dialog, types, edit](int index) {
        const QString typed = edit->text();
        // Applies the type to the list, as Qt's handler did (and cuts the
        // name as it did).
        dialog.selectNameFilter(dialog.nameFilters().value(index));
        const QString named = NameAfterTypeChange(
            typed, dialog.property(kTypeExtensionsProperty).toStringList().value(index),
            dialog.property(kOwnExtensionsProperty).toStringList(),
            dialog.property(kSystemExtensionsProperty).toBool());
        if (edit->text() != named)
            PutName(dialog, *edit, named);
    });
}

void FollowChosenType(QFileDialog& dialog, const FileDialogRequest& request)
{
    const QString fallback = QString::fromStdString(request.defaultExtension);
    QStringList extensions;
    QStringList own;
    if (!fallback.isEmpty())
        own << fallback;
    for (const QtFileType& type : QtFileTypes(request.filter)) {
        extensions << type.extension;
        own << type.extensions;
    }
    dialog.setProperty(kTypeExtensionsProperty, extensions);
    dialog.setProperty(kFallbackExtensionProperty, fallback);
    dialog.setProperty(kOwnExtensionsProperty, own);
    dialog.setProperty(kSystemExtensionsProperty, KeepsSystemExtensions(request.style));
    dialog.setDefaultSuffix(fallback); // while no type of the list is chosen
    dialog.setDefaultSuffix(ChosenTypeExtension(dialog));
    // Qt adds the default suffix itself, before it asks about replacing an
    // existing file, so the suffix follows the type as the user picks it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog] { dialog.setDefaultSuffix(ChosenTypeExtension(dialog)); });
}

// Qt's own dialog adds its default suffix only to a name without a dot,
// and asks about replacing the name as it stands, or a file picked in its
// list over the name typed. The name the chosen type gives is put in the
// name field first (as typed, a folder only where one was typed), the picks
// cleared, so that the question is about the file that will be written; No
// leaves the field as typed. Only Qt's own dialog asks: a platform dialog
// would ask about the name as typed, so RunFileDialog asks after it
// instead.
class SaveFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Qt builds its own widgets as it shows the dialog where a platform
    // dialog could not be shown: the type list is followed from then on.
    void setVisible(bool visible) override
    {
        QFileDialog::setVisible(visible);
        if (visible && acceptMode() == AcceptSave)
            KeepNamesOnTypeChange(*this);
    }

    void accept() override
    {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (acceptMode() != AcceptSave || !edit || !edit->isVisible()) {
            QFileDialog::accept();
            return;
        }
        setProperty(kAskedInDialogProperty, true);
        const QString selected = selectedFiles().value(0);
        const QString named = selected.isEmpty() ? selected : SaveName(*this, selected);
        const QString typed = edit->text();
        if (named != selected) {
            // What was typed before the name stays: a bare name shows as one.
            const qsizetype folderEnd = typed.lastIndexOf(QLatin1Char('/')) + 1;
            PutName(*this, *edit, typed.left(folderEnd) + QFileInfo(named).fileName());
        }
        setOption(DontConfirmOverwrite, !property(kAsksBeforeReplacingProperty).toBool());
        QFileDialog::accept();
        setOption(DontConfirmOverwrite, true);
        if (result() != Accepted && named != selected)
            PutName(*this, *edit, typed);
    }
};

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
                     const QString& proposedPath, const QString& defaultSuffix,
                     FileDialogStyle style) override
    {
        const std::optional<std::string> chosen =
            RunFileDialog(parent,
                          {title.toStdString(), defaultSuffix.toStdString(), filter.toStdString(),
                           proposedPath.toStdString(), style});
        return chosen ? QString::fromStdString(*chosen) : QString();
    }
};

std::shared_ptr<FileDialogService>& Installed()
{
    static std::shared_ptr<FileDialogService> service = std::make_shared<QtFileDialogService>();
    return service;
}

} // namespace

namespace {

// The length of the extension `name` (a file name, no folder) ends in when
// it is one a save dialog keeps: one of `ownExtensions` (any case) or, where
// `systemExtensions`, one the system's MIME database knows for the name;
// else 0.
qsizetype KeptExtensionLength(const QString& name, const QStringList& ownExtensions,
                              bool systemExtensions)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot + 1 == name.size())
        return 0;
    const QString extension = name.mid(dot + 1);
    if (ownExtensions.contains(extension, Qt::CaseInsensitive) ||
        (systemExtensions && !QMimeDatabase().suffixForFileName(name).isEmpty()))
        return extension.size();
    return 0;
}

} // namespace

bool KeepsSystemExtensions(FileDialogStyle style)
{
    // A document is opened, and an export written, by its extension: there
    // an extension the system knows for something else is part of the name.
    return style == FileDialogStyle::ChooseSave;
}

QString NameForSaveType(const QString& file, const QString& typeExtension,
                        const QStringList& ownExtensions, bool systemExtensions)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    if (typeExtension.isEmpty() || name.isEmpty() || info.isDir())
        return file;
    if (KeptExtensionLength(name, ownExtensions, systemExtensions) > 0)
        return file;
    // A name that ends in dots ends in no extension; the dots go.
    QString stem = file;
    while (stem.endsWith(QLatin1Char('.')) && stem.size() > file.size() - name.size() + 1)
        stem.chop(1);
    if (stem.endsWith(QLatin1Char('.')))
        return file;
    return stem + QLatin1Char('.') + typeExtension;
}

QString NameAfterTypeChange(const QString& text, const QString& typeExtension,
                            const QStringList& ownExtensions, bool systemExtensions)
{
    if (typeExtension.isEmpty())
        return text;
    const QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype kept = KeptExtensionLength(name, ownExtensions, systemExtensions);
    if (kept == 0)
        return text;
    return text.left(text.size() - kept) + typeExtension;
}

QString ReplaceFileQuestion(const QString& path)
{
    return QStringLiteral("%1 already exists.\nDo you want to replace it?")
        .arg(QFileInfo(path).fileName());
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request)
{
    dialog.setWindowTitle(QString::fromStdString(request.title));
    dialog.setSizeGripEnabled(true);
    const QStringList filters = QtFileFilters(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    switch (request.style) {
        case FileDialogStyle::Open:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
            break;
        case FileDialogStyle::ChooseSave:
        case FileDialogStyle::SaveExport:
        case FileDialogStyle::SaveDocument:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // A platform dialog would ask about the name as typed, not the
            // one its type gives it: Qt's own dialog asks as it takes the
            // name, else RunFileDialog asks afterwards.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
            dialog.setProperty(kAsksBeforeReplacingProperty,
                               request.style == FileDialogStyle::SaveDocument);
            FollowChosenType(dialog, request);
            break;
    }
    if (!request.proposedName.empty())
        dialog.selectFile(QString::fromStdString(request.proposedName));
}

std::optional<std::string> ChosenFile(const QFileDialog& dialog)
{
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    QString file = files.front();
    if (dialog.acceptMode() == QFileDialog::AcceptSave)
        file = SaveName(dialog, file);
    return file.toStdString();
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogRequest& request,
                                         const std::function<int(QDialog&)>& run)
{
    // Never a window of its own: the window system keeps a dialog above the
    // window that owns it.
    SaveFileDialog dialog(parent ? parent : DialogParent());
    ConfigureFileDialog(dialog, request);
    for (;;) {
        dialog.setProperty(kAskedInDialogProperty, false);
        const int result = run ? run(dialog) : dialog.exec();
        if (result != QDialog::Accepted)
            return std::nullopt;
        const std::optional<std::string> chosen = ChosenFile(dialog);
        // A platform dialog asked nothing: the question about the file that
        // will be written is asked here, and No goes back to the dialog.
        const QString file = chosen ? QString::fromStdString(*chosen) : QString();
        if (dialog.property(kAsksBeforeReplacingProperty).toBool() &&
            !dialog.property(kAskedInDialogProperty).toBool() && chosen &&
            QFileInfo::exists(file) &&
            ShowMessageBox(dialog.windowTitle(), ReplaceFileQuestion(file), MbYesNo,
                           MbIconExclamation) != IdYes)
            continue;
        return chosen;
    }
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
