#pragma once
// Document templates and the document manager. A template says which
// document, view and frame make up one kind of document, its file-new name
// ("MarketSystem", "Portfolio"), the file filter and the extensions it
// opens. The manager owns the open documents: it creates new ones, opens
// files by extension (activating a document that already has the file
// open), and builds the frames through the main window.
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace keq::ui {

class ChildFrame;
class Document;
class View;

class DocTemplate {
public:
    int resourceId = 0;     // menu, icon and accelerator resource
    QString fileNewName;    // "MarketSystem"
    QString filterName;     // "MarketSystem Files (*.keq)"
    QString filterExt;      // ".keq"
    QStringList extensions; // lower case, without the dot: {"keq"}
    std::function<Document*()> createDocument;
    std::function<View*(Document*)> createView;
    std::function<ChildFrame*(View*)> createFrame; // a plain ChildFrame when empty
    int untitledCount = 0;
};

// Where new frames go: the main window's tab groups.
class FrameHost {
public:
    virtual ~FrameHost() = default;
    virtual void addFrame(ChildFrame* frame) = 0;
    virtual void activateFrame(ChildFrame* frame) = 0;
};

// The extension of a path's file-name component, lower case, without the
// dot; "" when the name has none. Both '/' and '\' separate folders, so a
// dot in a folder name never counts.
QString FileNameExtension(const QString& path);

class DocManager : public QObject {
    Q_OBJECT
public:
    explicit DocManager(QObject* parent = nullptr);
    ~DocManager() override;

    void setFrameHost(FrameHost* host) { host_ = host; }
    DocTemplate* addTemplate(std::unique_ptr<DocTemplate> t);
    const std::vector<std::unique_ptr<DocTemplate>>& templates() const { return templates_; }
    // Exact, case-sensitive match of the file-new name.
    DocTemplate* templateByName(const QString& fileNewName) const;
    // By the extension of the file-name component; nullptr for others.
    DocTemplate* templateForPath(const QString& path) const;

    const QList<Document*>& documents() const { return documents_; }
    // The open document of that file (same file after resolving links).
    Document* findOpen(const QString& path) const;

    // A new empty document with its frame and view; nullptr when no
    // template has that name.
    Document* newDocument(const QString& fileNewName);
    // Opens `path` by its extension. A file already open activates its
    // document. nullptr (after telling the user) when the file is missing,
    // unreadable or refused; nothing stays bound to the path then. A path
    // of no known kind returns nullptr silently.
    Document* openDocument(const QString& path);
    // A document without a view or frame, for readers that only need its
    // content. The caller owns it.
    std::unique_ptr<Document> createTemporary(const QString& fileNewName) const;
    // A further view and frame on `doc` (New Window).
    ChildFrame* createFrame(Document* doc);

    // A file was opened or saved under a name: it goes to the recent list.
    void noteRecentFile(const QString& path) { emit recentFile(path); }

signals:
    void documentAdded(Document* doc);
    void documentRemoved(Document* doc);
    void recentFile(const QString& path);

private:
    void adopt(Document* doc, DocTemplate* t);
    void onDocumentClosing(Document* doc);

    FrameHost* host_ = nullptr;
    std::vector<std::unique_ptr<DocTemplate>> templates_;
    QList<Document*> documents_;
};

} // namespace keq::ui
