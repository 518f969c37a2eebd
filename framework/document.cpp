/*
 * Implements the document life cycle around the subclass's serializeFromBytes and
 * serializeToBytes. Opening reads the whole file first and then hands its bytes to the subclass.
 * Saving takes the bytes from the subclass and writes them with SaveFileAtomically, clearing the
 * modified flag only after a complete write. doFileSave falls back to doSave's Save As dialog, and
 * saveModifiedPrompt builds the close check on top of both. Registered views are told of changes
 * through updateAllViews, which also emits contentChanged.
 */
#include "framework/document.h"

#include <QFileInfo>

#include "framework/doc_template.h"
#include "framework/file_dialogs.h"
#include "framework/message_box_qt.h"
#include "framework/view.h"
#include "platform/save_file.h"

namespace keq::ui {

Document::Document(QObject* parent) : QObject(parent)
{
}

Document::~Document() = default;

void Document::setPath(const QString& path)
{
    path_ = path;
    // An empty path keeps the current title, so an untitled name set by setTitle survives.
    if (!path.isEmpty())
        title_ = QFileInfo(path).fileName();
    emit titleChanged();
}

QString Document::title() const
{
    return title_;
}

void Document::setTitle(const QString& title)
{
    title_ = title;
    emit titleChanged();
}

void Document::setModified(bool modified)
{
    // Returning on an equal value means modifiedChanged fires only on a real change.
    if (modified_ == modified)
        return;
    modified_ = modified;
    emit modifiedChanged(modified);
}

void Document::addView(View* view)
{
    // Duplicates are ignored, so each view gets one onUpdate per update.
    if (!views_.contains(view))
        views_.append(view);
}

void Document::removeView(View* view)
{
    views_.removeAll(view);
}

void Document::updateAllViews(View* sender, int hint)
{
    // Looping over a copy keeps the loop intact if a view adds or removes views inside onUpdate.
    const QList<View*> views = views_;
    for (View* v : views) {
        if (v != sender)
            v->onUpdate(sender, hint);
    }
    emit contentChanged();
}

bool Document::onNewDocument()
{
    deleteContents();
    setModified(false);
    return true;
}

bool Document::onOpenDocument(const QString& path)
{
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(path.toStdString(), bytes, &error)) {
        ShowMessageBox("KEQ",
                       QStringLiteral("%1 could not be opened: %2")
                           .arg(QFileInfo(path).fileName(), QString::fromStdString(error)));
        return false;
    }
    // The old content is dropped only once the read succeeded. A refused parse clears again so no
    // half-read content stays.
    deleteContents();
    setModified(false);
    if (!serializeFromBytes(bytes, path)) {
        deleteContents();
        return false;
    }
    return true;
}

QString Document::saveFailedMessage(const QString& path, const QString& reason) const
{
    return QStringLiteral("%1 could not be saved: %2").arg(path, reason);
}

bool Document::onSaveDocument(const QString& path)
{
    std::string bytes;
    QString error;
    if (!serializeToBytes(path, bytes, error)) {
        // An empty error means serializeToBytes already told the user, so no second box appears.
        if (!error.isEmpty())
            ShowMessageBox("KEQ", saveFailedMessage(path, error));
        return false;
    }
    std::string writeError;
    if (!SaveFileAtomically(path.toStdString(), bytes, &writeError)) {
        ShowMessageBox("KEQ", saveFailedMessage(path, QString::fromStdString(writeError)));
        return false;
    }
    setModified(false);
    return true;
}

void Document::onCloseDocument()
{
    emit aboutToClose();
}

bool Document::doFileSave()
{
    // A path that is gone or not writable counts as none, and the user picks a target in Save As.
    if (path_.isEmpty() || !QFileInfo(path_).exists() || !QFileInfo(path_).isWritable())
        return doSave(QString());
    return doSave(path_);
}

bool Document::doSave(const QString& path, bool replacePath)
{
    QString target = path;
    if (target.isEmpty()) {
        QString proposed = path_;
        const DocTemplate* t = template_;
        if (proposed.isEmpty()) {
            proposed = title_;
            // With filterExt ".keq", the untitled "MarketSystem1" is proposed as
            // "MarketSystem1.keq". A title that already contains a dot is left as it is.
            if (t && !proposed.contains('.'))
                proposed += t->filterExt;
        }
        const QString filter = t
            ? QStringLiteral("%1|*%2|All Files (*.*)|*.*||").arg(t->filterName, t->filterExt)
            : QStringLiteral("All Files (*.*)|*.*||");
        // mid(1) drops the dot, since the dialog takes its suffix without one.
        const QString suffix = t ? t->filterExt.mid(1) : QString();
        target = FileDialogs().saveFile(nullptr, QStringLiteral("Save As"), filter, proposed,
                                        suffix, FileDialogStyle::SaveDocument);
        if (target.isEmpty())
            return false;
        // A target another open document holds is refused, so two documents never write one file.
        if (pathInUse_ && pathInUse_(target)) {
            ShowMessageBox("KEQ",
                           QStringLiteral("%1 is open in another window. Close it there first, or "
                                          "save under another name.")
                               .arg(target));
            return false;
        }
    }
    if (!onSaveDocument(target))
        return false;
    // With replacePath false, a copy is written and the document stays bound to its old path.
    // savedAs fires only when the name really changes.
    if (replacePath && target != path_) {
        setPath(target);
        emit savedAs(target);
    }
    return true;
}

bool Document::saveModifiedPrompt()
{
    // Workers use the content: it may be neither saved nor closed.
    if (isBusy())
        return false;
    if (!isModified())
        return true;
    const int answer = ShowMessageBox("KEQ", QStringLiteral("Save changes to %1?").arg(title()),
                                      MbYesNoCancel, MbIconQuestion);
    if (answer == IdCancel)
        return false;
    if (answer == IdNo)
        return true;
    // A failed save or a cancelled Save As keeps the document open: closing
    // now would lose the changes the user just asked to keep.
    return doFileSave();
}

} // namespace keq::ui
