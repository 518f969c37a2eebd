#pragma once
// Help topics: HTML pages opened by file name ("quick_steps.htm") in a small
// help window. A build puts them in "help" beside the program; an
// installation in "share/keq/help" beside its "bin" folder.
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace keq::ui {

// The topic that lists every other one.
inline constexpr const char* kHelpContentsTopic = "contents.htm";

// The folders searched for topics, in order, for a program in `programDir`.
QStringList HelpFolders(const QString& programDir);
// The folders in use: those of the running program unless replaced.
QStringList HelpSearchPath();
// Replaces the folders searched (an empty list restores the program's own).
void SetHelpSearchPath(const QStringList& folders);
// The file of `topic` in the first folder that holds it; empty when none.
QString FindHelpTopic(const QString& topic);

// Opens `topic` in the help window. A topic that is not found is reported
// in a message naming every file looked for, and false is returned.
bool ShowHelpTopic(const QString& topic);

// Help for the window in use (F1, the windows' Help items, a click in the
// context-help mode): the windows of class `cls`, and of the classes
// derived from it, are covered by `topic`.
void SetWindowHelpTopic(const QMetaObject& cls, const QString& topic);
// The topic that covers `widget`: that of the nearest of it and its parents
// within its window whose class has one; the contents when none has.
QString WindowHelpTopic(const QWidget* widget);
// Opens the topic that covers `widget`.
bool ShowWindowHelp(const QWidget* widget);

// The one help window: a text browser with Back, Forward and Contents. It
// belongs to the dialog that is open when a topic is asked for, so that the
// dialog does not block it, and goes back to the main window when that
// dialog closes.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The window, or nullptr before the first topic.
    static HelpWindow* instance();
    static HelpWindow* ensure();

    void showFile(const QString& path);
    QTextBrowser* browser() const { return browser_; }
    // The file shown.
    QUrl source() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    HelpWindow();
    // Parents the window to the open modal dialog, else to the main window.
    void rehome();
    void updateTitle();

    QTextBrowser* browser_;
    QToolButton* back_;
    QToolButton* forward_;
    QPointer<QWidget> host_;
    bool wanted_ = false;
};

} // namespace keq::ui
