/*
 * Implements the document prompts with Qt. File dialogs and the layout dialog run modally through
 * runModal, and only on the GUI thread. A search goes in a fixed order. tradeFileSearchOptions
 * arms the shared state: it clears cancelled_, sets searching_, resets the note's dismissal and
 * installs the input hold. It then hands the search a pointer to cancelled_ and a per-folder
 * callback. Each folder call sets the wait cursor, may show the note, and pumps events.
 * tradeFileSearchEnded undoes the hold, the cursor and the note.
 */
#include "dialogs/gui_document_prompts.h"

#include <QApplication>
#include <QThread>

#include "dialogs/trade_file_msg_dlg.h"
#include "dialogs/trades_file_format_dlg.h"
#include "framework/file_dialogs.h"
#include "framework/posted_messages.h"

namespace keq::ui {

namespace {

bool OnGuiThread()
{
    // This is false when no application object exists, so prompts without one behave as off-thread
    // calls and open nothing.
    return QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread();
}

// These are the event types the hold swallows. Everything else, such as paint, timer and posted
// events, still passes, so windows keep updating.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

} // namespace

// Holds back user input from every window but the search note while a
// search pumps events, so that a load cannot be interrupted by a command
// that closes its document or the application.
class GuiDocumentPrompts::InputHold : public QObject {
public:
    explicit InputHold(const GuiDocumentPrompts& owner) : owner_(owner)
    {
        // An application-wide filter sees events for every object before they are delivered.
        qApp->installEventFilter(this);
    }
    ~InputHold() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Close events are held as well, so no window can be closed during the search.
        if (type != QEvent::Close && !IsUserInput(type))
            return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        const TradeFileMsgDlg* note = owner_.searchNote();
        // Comparing top-level windows lets the note's child controls, such as its Cancel button,
        // receive input.
        if (note && widget->window() == note)
            return false;
        if (type == QEvent::Close)
            event->ignore(); // an eaten close event would still count as accepted
        // Returning true drops the event before its target sees it.
        return true;
    }

private:
    const GuiDocumentPrompts& owner_;
};

GuiDocumentPrompts::GuiDocumentPrompts(QWidget* window) : window_(window)
{
}

GuiDocumentPrompts::~GuiDocumentPrompts()
{
    // Installed prompts may outlive the application object at exit; the
    // note and the cursor then went with it.
    if (!QCoreApplication::instance())
        return;
    // The hold is released while qApp still exists, because its destructor removes the filter from
    // qApp.
    hold_.reset();
    if (waitCursor_)
        QGuiApplication::restoreOverrideCursor();
    // note_ is a QPointer, so this is null if the note was already destroyed, and deleting null
    // does nothing.
    delete note_.data();
}

void GuiDocumentPrompts::setWindow(QWidget* window)
{
    window_ = window;
}

TradeFileMsgDlg* GuiDocumentPrompts::searchNote() const
{
    return note_.data();
}

int GuiDocumentPrompts::runModal(QDialog& dialog)
{
    return dialog.exec();
}

std::optional<std::string> GuiDocumentPrompts::runFileDialog(const std::string& title,
                                                             const std::string& defaultExtension,
                                                             const std::string& filter,
                                                             const std::string& proposedName,
                                                             FileDialogStyle style)
{
    // Off the GUI thread the answer is the same as Cancel.
    if (!OnGuiThread())
        return std::nullopt;
    return RunFileDialog(window_, {title, defaultExtension, filter, proposedName, style},
                         [this](QDialog& dialog) { return runModal(dialog); });
}

std::optional<std::string> GuiDocumentPrompts::chooseTradesFile(const std::string& title,
                                                                const std::string& defaultExtension,
                                                                const std::string& filter,
                                                                const std::string& proposedName,
                                                                bool mustExist)
{
    // mustExist restricts the dialog to existing files; otherwise a new name may be typed.
    const FileDialogStyle style = mustExist ? FileDialogStyle::Open : FileDialogStyle::ChooseSave;
    return runFileDialog(title, defaultExtension, filter, proposedName, style);
}

std::optional<std::string> GuiDocumentPrompts::chooseSaveFile(const std::string& title,
                                                              const std::string& defaultExtension,
                                                              const std::string& filter,
                                                              const std::string& proposedName)
{
    return runFileDialog(title, defaultExtension, filter, proposedName,
                         FileDialogStyle::ChooseSave);
}

bool GuiDocumentPrompts::editTradesFileLayout(const MarketSystem& system, const std::string& path,
                                              TextFileFmt& layout, int32_t startFromGiven,
                                              Lcid& fileLcid)
{
    if (!OnGuiThread())
        return false;
    TradesFileFormatDlg dialog(system, path, layout, startFromGiven, fileLcid, window_);
    // Unless the dialog is accepted, the caller's layout and locale stay unchanged.
    if (runModal(dialog) != QDialog::Accepted)
        return false;
    layout = dialog.resultLayout();
    fileLcid = dialog.localeId();
    return true;
}

TradeFileSearchOptions GuiDocumentPrompts::tradeFileSearchOptions()
{
    // Off the GUI thread the base options come back untouched: there is no cancel flag, no
    // callback and no hold.
    TradeFileSearchOptions options = DocumentPrompts::tradeFileSearchOptions();
    if (!OnGuiThread())
        return options;
    searching_ = true;
    cancelled_ = false;
    options.cancel = &cancelled_;
    if (note_)
        note_->setDismissed(false);
    // The hold is created once, and a repeated call before the search ends keeps the existing one.
    if (!hold_)
        hold_ = std::make_unique<InputHold>(*this);
    options.onFolder = [this](const std::string&, double elapsedSeconds) {
        // The thread and searching_ are checked on every call, so a callback invoked after the
        // search ended, or from another thread, does nothing.
        if (OnGuiThread() && searching_)
            searchVisitedFolder(elapsedSeconds);
    };
    return options;
}

void GuiDocumentPrompts::searchVisitedFolder(double elapsedSeconds)
{
    // Qt's override cursors stack, so the cursor is pushed once per search. waitCursor_ pairs it
    // with exactly one restore, in tradeFileSearchEnded or the destructor.
    if (!waitCursor_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursor_ = true;
    }
    // The note appears only once the time threshold has passed. It stays hidden if the user
    // dismissed it during this search, since the dismissal is reset in tradeFileSearchOptions, and
    // it is not shown again while it is already visible.
    if (elapsedSeconds >= kTradeFileSearchNoteSeconds && !(note_ && note_->dismissed()) &&
        !(note_ && note_->isVisible())) {
        if (!note_) {
            note_ = new TradeFileMsgDlg(window_);
            // The note goes from the event loop, after its own handler has
            // returned, as the main frame's kMsgTradeFileSearchClosed did.
            QObject::connect(note_, &TradeFileMsgDlg::closeRequested, note_, [note = note_] {
                // The captured QPointer becomes null if the note is deleted before the posted call
                // runs.
                Post(note.data(), [note] {
                    if (note)
                        note->hide();
                });
            });
            QObject::connect(note_, &TradeFileMsgDlg::cancelRequested, note_, [this, note = note_] {
                // A Cancel that arrives after the search has ended only hides the note.
                if (searching_)
                    cancelled_ = true;
                Post(note.data(), [note] {
                    if (note)
                        note->hide();
                });
            });
        }
        note_->showNote();
    }
    // Pending events are pumped so windows repaint and the note's buttons work; input meant for
    // other windows is eaten by the hold.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void GuiDocumentPrompts::hideNote()
{
    if (note_)
        note_->hide();
}

bool GuiDocumentPrompts::tradeFileSearchCancelled() const
{
    // Only a search on the GUI thread has the note.
    return OnGuiThread() && cancelled_.load();
}

void GuiDocumentPrompts::tradeFileSearchEnded()
{
    if (!OnGuiThread())
        return;
    searching_ = false;
    // These steps undo the search state in reverse order of setup. Calling this again is harmless,
    // because each step checks its own state first.
    hold_.reset();
    if (waitCursor_) {
        QGuiApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }
    hideNote();
}

} // namespace keq::ui
