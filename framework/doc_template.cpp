/*
 * Finds a template by file-new name or by file extension, creates documents through it and keeps
 * the open ones in a list. Each new or opened document goes through adopt(), which parents it to
 * the manager and links its aboutToClose to onDocumentClosing and its savedAs to recentFile.
 * adopt() also gives the document a check for paths already open in another document. createFrame
 * builds a view and a frame through the template and hands the frame to the host when one is set.
 */
#include "framework/doc_template.h"

#include <QFile>
#include <QFileInfo>

#include "framework/child_frame.h"
#include "framework/document.h"
#include "framework/message_box_qt.h"
#include "framework/view.h"

namespace keq::ui {

QString FileNameExtension(const QString& path)
{
    // The later of the two separators starts the name; with neither, -1 + 1 makes the whole path
    // the name. E.g. "C:\data.v2\sys.KEQ" gives "keq" and "notes" gives "".
    const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

DocManager::DocManager(QObject* parent) : QObject(parent)
{
}

DocManager::~DocManager()
{
    // Deletes from a copy after clearing the list, so the loop never walks a list that changes
    // under it.
    const QList<Document*> docs = documents_;
    documents_.clear();
    for (Document* d : docs)
        delete d;
}

DocTemplate* DocManager::addTemplate(std::unique_ptr<DocTemplate> t)
{
    templates_.push_back(std::move(t));
    return templates_.back().get();
}

DocTemplate* DocManager::templateByName(const QString& fileNewName) const
{
    for (const auto& t : templates_) {
        if (t->fileNewName == fileNewName)
            return t.get();
    }
    return nullptr;
}

DocTemplate* DocManager::templateForPath(const QString& path) const
{
    const QString ext = FileNameExtension(path.trimmed());
    if (ext.isEmpty())
        return nullptr;
    for (const auto& t : templates_) {
        if (t->extensions.contains(ext))
            return t.get();
    }
    return nullptr;
}

namespace {
QString SameFileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The canonical path resolves links but is empty for a file that does not exist; the absolute
    // path is used then, so such paths still compare.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}
} // namespace

Document* DocManager::findOpen(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString key = SameFileKey(path);
    for (Document* d : documents_) {
        // Documents without a path (new and unsaved) never match.
        if (!d->path().isEmpty() && SameFileKey(d->path()) == key)
            return d;
    }
    return nullptr;
}

void DocManager::adopt(Document* doc, DocTemplate* t)
{
    doc->setDocTemplate(t);
    doc->setParent(this);
    documents_.append(doc);
    connect(doc, &Document::aboutToClose, this, [this, doc] { onDocumentClosing(doc); });
    connect(doc, &Document::savedAs, this, &DocManager::recentFile);
    // True only when another open document holds the path; the document itself does not count.
    doc->setPathInUseCheck([this, doc](const QString& path) {
        Document* holder = findOpen(path);
        return holder && holder != doc;
    });
    emit documentAdded(doc);
}

ChildFrame* DocManager::createFrame(Document* doc)
{
    DocTemplate* t = doc->docTemplate();
    if (!t || !t->createView)
        return nullptr;
    View* view = t->createView(doc);
    ChildFrame* frame = t->createFrame ? t->createFrame(view) : new ChildFrame(view);
    if (host_)
        host_->addFrame(frame);
    // The initial update runs after the frame joins the host. Then every frame of the document
    // retitles, because a second view adds ":n" suffixes to all of its titles.
    view->onInitialUpdate();
    for (View* v : doc->views()) {
        if (ChildFrame* f = v->frame())
            f->updateTitle();
    }
    if (host_)
        host_->activateFrame(frame);
    return frame;
}

Document* DocManager::newDocument(const QString& fileNewName)
{
    DocTemplate* t = templateByName(fileNewName);
    if (!t)
        return nullptr;
    Document* doc = t->createDocument();
    adopt(doc, t);
    // The title is the file-new name plus a per-template counter, e.g. the third new "Portfolio"
    // is "Portfolio3". The counter only grows, so numbers are not reused after a close.
    doc->setTitle(QStringLiteral("%1%2").arg(t->fileNewName).arg(++t->untitledCount));
    if (!doc->onNewDocument()) {
        // A refused new document is already adopted, so it leaves through the close path that
        // removes it from the list and deletes it later.
        onDocumentClosing(doc);
        return nullptr;
    }
    createFrame(doc);
    return doc;
}

Document* DocManager::openDocument(const QString& rawPath)
{
    const QString path = rawPath.trimmed();
    DocTemplate* t = templateForPath(path);
    if (!t)
        return nullptr;
    // Checked before any file access, so opening a file that is already open only activates the
    // frame of its first view.
    if (Document* open = findOpen(path)) {
        if (host_ && open->firstView() && open->firstView()->frame())
            host_->activateFrame(open->firstView()->frame());
        return open;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        ShowMessageBox("KEQ", QStringLiteral("%1 was not found.").arg(path));
        return nullptr;
    }
    // Opening a probe first reports a missing read permission or a directory with its own reason,
    // before the document reader runs.
    QFile probe(path);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
        ShowMessageBox(
            "KEQ",
            QStringLiteral("%1 could not be opened: %2")
                .arg(path,
                     info.isFile() ? probe.errorString() : QStringLiteral("It is not a file.")));
        return nullptr;
    }
    probe.close();

    Document* doc = t->createDocument();
    // The document is adopted only after reading succeeds, so a failed open is deleted directly
    // and never joins the list or emits documentAdded.
    doc->setDocTemplate(t);
    if (!doc->onOpenDocument(path)) {
        delete doc;
        return nullptr;
    }
    adopt(doc, t);
    doc->setPath(info.absoluteFilePath());
    createFrame(doc);
    emit recentFile(doc->path());
    return doc;
}

std::unique_ptr<Document> DocManager::createTemporary(const QString& fileNewName) const
{
    DocTemplate* t = templateByName(fileNewName);
    if (!t)
        return nullptr;
    std::unique_ptr<Document> doc(t->createDocument());
    doc->setDocTemplate(t);
    doc->onNewDocument();
    return doc;
}

void DocManager::onDocumentClosing(Document* doc)
{
    // A document no longer in the list is ignored, so later calls for the same document do
    // nothing.
    if (!documents_.removeOne(doc))
        return;
    // Every other window on the document goes with it. All of them count
    // as going before the first goes, so none becomes the active one.
    const QList<View*> views = doc->views();
    // All frames are marked as closing in one pass before any of them closes, so none is taken as
    // a live frame while the others close.
    for (View* v : views) {
        if (ChildFrame* f = v->frame())
            f->markClosing();
    }
    for (View* v : views) {
        if (ChildFrame* f = v->frame())
            f->closeWithoutPrompt();
    }
    emit documentRemoved(doc);
    // Deleted later rather than at once, because this can run inside the document's own
    // aboutToClose signal.
    doc->deleteLater();
}

} // namespace keq::ui
