#pragma once
// A document: one file's content around an engine object, with the path,
// the title, the modified flag and the views that show it. The engine
// objects know nothing of files or windows; the document decides when to
// read and write them and asks the user what the design says to ask.
//
// Saving always writes the whole file through the atomic save helper: the
// old file stays intact until the new one is complete.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "framework/command_target.h"

namespace keq::ui {

class DocTemplate;
class View;

class Document : public QObject, public CommandTarget {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    DocTemplate* docTemplate() const { return template_; }
    void setDocTemplate(DocTemplate* t) { template_ = t; }

    const QString& path() const { return path_; }
    void setPath(const QString& path);
    // The file name with its extension, or the untitled name ("MarketSystem1").
    QString title() const;
    void setTitle(const QString& title);

    bool isModified() const { return modified_; }
    void setModified(bool modified = true);

    const QList<View*>& views() const { return views_; }
    View* firstView() const { return views_.isEmpty() ? nullptr : views_.first(); }
    void addView(View* view);
    void removeView(View* view);
    // Every view but `sender` updates itself with `hint`.
    void updateAllViews(View* sender = nullptr, int hint = 0);

    // Life cycle.
    virtual void deleteContents() { }
    virtual bool onNewDocument();
    // Reads the file; on failure the message was shown (or is in `error`
    // for the caller to show) and the document must not stay bound to it.
    virtual bool onOpenDocument(const QString& path);
    // Writes the file; false when it was not written (reported already).
    virtual bool onSaveDocument(const QString& path);
    virtual void onCloseDocument();

    // True while background work uses the document's content; it may then
    // be neither saved nor closed.
    virtual bool isBusy() const { return false; }

    // Save: to the path, or Save As when there is none. False when nothing
    // was written (failure or the dialog was cancelled).
    bool doFileSave();
    // Save As (empty path: ask for one).
    virtual bool doSave(const QString& path, bool replacePath = true);
    // Asks "Save changes to <title>?" when modified. True when the document
    // may close: saved, not modified, or No. Cancel, a failed save or a
    // cancelled Save As keep it open.
    virtual bool saveModifiedPrompt();

    // Tells whether another open document holds `path`: a save there would
    // make two documents write one file. Set by the document manager.
    void setPathInUseCheck(std::function<bool(const QString&)> check)
    {
        pathInUse_ = std::move(check);
    }

signals:
    void modifiedChanged(bool modified);
    void titleChanged();
    void contentChanged();
    void aboutToClose();
    // Saved under a new name (Save As): the name joins the recent files.
    void savedAs(const QString& path);

protected:
    // The document's bytes for the file at `path`; false with `error` on
    // failure, or with an empty `error` when the user has been told.
    virtual bool serializeToBytes(const QString& path, std::string& bytes, QString& error) = 0;
    // Reads `bytes` of the file at `path`; false (after telling the user)
    // when the content was refused or damaged.
    virtual bool serializeFromBytes(const std::string& bytes, const QString& path) = 0;
    // The message shown when the file cannot be written.
    virtual QString saveFailedMessage(const QString& path, const QString& reason) const;

private:
    DocTemplate* template_ = nullptr;
    QString path_;
    QString title_;
    bool modified_ = false;
    QList<View*> views_;
    std::function<bool(const QString&)> pathInUse_;
};

} // namespace keq::ui
