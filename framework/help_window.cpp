/*
 * Finds help pages by plain file name in an ordered list of folders and shows them in one
 * top-level help window with browser history. Function-local statics hold the search-path
 * override, the map from widget class to topic and a guarded pointer to the single window. ensure
 * creates that window lazily, while instance only reads it. ShowHelpTopic resolves the topic, then
 * calls showFile, which reparents the window through rehome before showing it. An event filter on
 * the current host notices a dialog hiding or closing and rehomes the window on the next
 * event-loop pass.
 */
#include "framework/help_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "framework/message_box_qt.h"
#include "framework/window_placement.h"

namespace keq::ui {

namespace {

QStringList& SearchPathOverride()
{
    // An empty list means no override, and HelpSearchPath falls back to the folders beside the
    // executable.
    static QStringList folders;
    return folders;
}

QHash<const QMetaObject*, QString>& WindowTopics()
{
    // Keyed by the class's meta-object, so one entry covers subclasses through the superclass walk
    // in WindowHelpTopic.
    static QHash<const QMetaObject*, QString> topics;
    return topics;
}

QPointer<HelpWindow>& Instance()
{
    // The QPointer becomes null when the window is deleted, which lets ensure build a fresh one.
    static QPointer<HelpWindow> window;
    return window;
}

QWidget* MainWindow()
{
    // The first visible QMainWindow among the top-level widgets is returned. Hidden ones are
    // passed over, and nullptr results when none is shown.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && !w->isHidden())
            return w;
    }
    return nullptr;
}

} // namespace

QStringList HelpFolders(const QString& programDir)
{
    const QDir dir(programDir);
    // For example, programDir "/opt/keq/bin" gives "/opt/keq/bin/help" and
    // "/opt/keq/share/keq/help"; cleanPath resolves the "..".
    return {QDir::cleanPath(dir.filePath(QStringLiteral("help"))),
            QDir::cleanPath(dir.filePath(QStringLiteral("../share/keq/help")))};
}

QStringList HelpSearchPath()
{
    if (!SearchPathOverride().isEmpty())
        return SearchPathOverride();
    return HelpFolders(QCoreApplication::applicationDirPath());
}

void SetHelpSearchPath(const QStringList& folders)
{
    SearchPathOverride() = folders;
}

QString FindHelpTopic(const QString& topic)
{
    // A topic is a plain file name; anything with a path in it is no topic.
    if (topic.isEmpty() || topic.contains('/') || topic.contains('\\') || topic == ".." ||
        topic == ".")
        return {};
    // The first match wins, so a topic present in both folders is taken from the earlier one.
    for (const QString& folder : HelpSearchPath()) {
        const QFileInfo file(QDir(folder).filePath(topic));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

bool ShowHelpTopic(const QString& topic)
{
    const QString file = FindHelpTopic(topic);
    if (file.isEmpty()) {
        QStringList looked;
        // The message names the full path tried in each folder, in native separators, so the user
        // can see where the file was expected.
        for (const QString& folder : HelpSearchPath())
            looked << QDir::toNativeSeparators(QDir(folder).filePath(topic));
        ShowMessageBox(QStringLiteral("KEQ"),
                       QStringLiteral("The help topic \"%1\" was not found. KEQ looked for:\n%2")
                           .arg(topic, looked.join('\n')),
                       MbOk, MbIconInformation);
        return false;
    }
    HelpWindow::ensure()->showFile(file);
    return true;
}

void SetWindowHelpTopic(const QMetaObject& cls, const QString& topic)
{
    WindowTopics().insert(&cls, topic);
}

QString WindowHelpTopic(const QWidget* widget)
{
    // A dialog's parent is the window that opened it: the walk stops at
    // the dialog, whose help is not that of the main window.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        // Each widget's classes are tried most-derived first, so a topic set for a subclass wins
        // over one set for its base.
        for (const QMetaObject* cls = w->metaObject(); cls; cls = cls->superClass()) {
            const auto it = WindowTopics().constFind(cls);
            if (it != WindowTopics().cend())
                return *it;
        }
    }
    return QString::fromLatin1(kHelpContentsTopic);
}

bool ShowWindowHelp(const QWidget* widget)
{
    return ShowHelpTopic(WindowHelpTopic(widget));
}

HelpWindow* HelpWindow::instance()
{
    return Instance();
}

HelpWindow* HelpWindow::ensure()
{
    // Created without a parent; rehome gives it a host when a topic is shown.
    if (!Instance())
        Instance() = new HelpWindow;
    return Instance();
}

HelpWindow::HelpWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setOpenExternalLinks(true);
    // The pages are written dark on light, whatever the theme.
    QPalette page = browser_->palette();
    page.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
    page.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    page.setColor(QPalette::Link, QColor(0x1A, 0x4F, 0xA0));
    page.setColor(QPalette::LinkVisited, QColor(0x5A, 0x3C, 0x8C));
    browser_->setPalette(page);

    auto tool = [this](QStyle::StandardPixmap icon, const QString& text) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon));
        b->setText(text);
        b->setToolTip(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        return b;
    };
    back_ = tool(QStyle::SP_ArrowBack, QStringLiteral("Back"));
    forward_ = tool(QStyle::SP_ArrowForward, QStringLiteral("Forward"));
    QToolButton* contents = tool(QStyle::SP_DirHomeIcon, QStringLiteral("Contents"));
    // Both buttons start disabled; the backwardAvailable and forwardAvailable signals enable them
    // as the history grows.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    connect(contents, &QToolButton::clicked, this, [this] {
        // The lookup is repeated on each click, and nothing happens, with no message, when the
        // contents topic is missing.
        const QString file = FindHelpTopic(QString::fromLatin1(kHelpContentsTopic));
        if (!file.isEmpty())
            browser_->setSource(QUrl::fromLocalFile(file));
    });
    // The title follows each page's document title after every navigation, including links
    // followed inside the browser.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { updateTitle(); });

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addWidget(contents);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(browser_, 1);

    // The size is 720 by 640, bounded by 90 percent of the primary screen's free area. For
    // example, an available 1024x600 gives 720x540.
    QSize size(720, 640);
    if (QScreen* screen = QApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    resize(size);
    updateTitle();
}

QUrl HelpWindow::source() const
{
    return browser_->source();
}

void HelpWindow::updateTitle()
{
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("KEQ Help")
                                   : QStringLiteral("KEQ Help - %1").arg(title));
}

void HelpWindow::showFile(const QString& path)
{
    // Set on every request and cleared by closeEvent; eventFilter reads it to decide whether the
    // window reappears after a host change.
    wanted_ = true;
    // Reparenting comes before showing because setParent hides the widget; the show() below makes
    // it visible again under its new owner.
    rehome();
    const QUrl url = QUrl::fromLocalFile(path);
    // Asking for the page already shown reloads it, so it reflects the file as it is now.
    if (browser_->source() == url)
        browser_->reload();
    else
        browser_->setSource(url);
    // Over the window it belongs to the first time, where the user left it
    // afterwards.
    if (!isVisible())
        PlaceInsideScreen(this, parentWidget() ? parentWidget()->window() : nullptr,
                          Placement::OverOwnerFirstTime);
    show();
    raise();
    activateWindow();
}

// A modal dialog blocks every window but its own children: while one is
// open, the help window is one of them.
void HelpWindow::rehome()
{
    // A modal dialog open elsewhere becomes the host, and the help window is never made its own
    // host.
    QWidget* host = QApplication::activeModalWidget();
    if (host == this)
        host = nullptr;
    if (!host)
        host = MainWindow();
    // Returning early when the parent is already the host also keeps the event filter from being
    // installed twice.
    if (host == parentWidget())
        return;
    if (host_)
        host_->removeEventFilter(this);
    // setParent would lose a position the user gave the window. WA_Moved tells whether there was
    // one, and only then is the old geometry put back.
    const QRect geometry = this->geometry();
    const bool placed = testAttribute(Qt::WA_Moved);
    setParent(host, Qt::Window);
    if (placed)
        setGeometry(geometry);
    host_ = host;
    if (host_)
        host_->installEventFilter(this);
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog that holds the window goes: the window stays open, with
    // the next dialog or the main window.
    if (watched == host_ && host_ != MainWindow() &&
        (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        // Captured before the reparent so the deferred step shows the window again only if the
        // user had not closed it.
        const bool visible = wanted_;
        host_->removeEventFilter(this);
        host_ = nullptr;
        // Detached at once so the window is not taken down with its departing host. The rehome
        // waits one event-loop turn so the dialog is no longer the active modal widget by then.
        setParent(nullptr, Qt::Window);
        QTimer::singleShot(0, this, [this, visible] {
            rehome();
            if (visible)
                show();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void HelpWindow::closeEvent(QCloseEvent* event)
{
    // Cleared so a later change of host does not reopen a window the user closed.
    wanted_ = false;
    QWidget::closeEvent(event);
}

} // namespace keq::ui
