#pragma once
// Private messages between windows and from worker threads. Each is posted,
// never sent: the receiver runs it from the event loop on the GUI thread,
// after the poster's own handler has returned. The numbers keep the
// application-message offsets (WM_APP = 32768) that the design refers to.
#include <QMetaObject>
#include <QObject>
#include <utility>

namespace keq::ui {

enum PostedMessage : int {
    kMsgTradeViewClosed = 32769,       // market-system equity table closed
    kMsgSimResultsClosed = 32770,      // market-system results window closed
    kMsgPortTradeViewClosed = 32771,   // portfolio equity table closed
    kMsgPortResultsClosed = 32772,     // portfolio results window closed
    kMsgTradeFileSearchClosed = 32773, // "Trade File Search" window closed
    kMsgActiveDocumentChanged = 32774, // refresh the frame from the active document
    kMsgOptimiserEnded = 32776,        // an optimiser worker ended
    kMsgMonteCarloDone = 32777,        // a Monte Carlo launcher ended
    kMsgShowMonteCarloResults = 32778, // a view opens its Monte Carlo results
    kMsgPortfolioChanged = 32779,      // portfolio setup applied new settings
};

// Runs `call` on `receiver`'s thread from its event loop. Safe from any
// thread; nothing runs when the receiver is gone by then.
template <typename Fn>
void Post(QObject* receiver, Fn&& call)
{
    QMetaObject::invokeMethod(receiver, std::forward<Fn>(call), Qt::QueuedConnection);
}

} // namespace keq::ui
