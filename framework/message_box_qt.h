#pragma once
// The message-box service shown as a Qt message box. Installed by the
// application for the process; the engine and the dialogs ask through
// keq::PlatformMessageBox. A request from a worker thread is refused (it
// answers the default button and logs), since a window may only be opened
// by the GUI thread.
#include <QString>
#include <memory>

#include "platform/message_box.h"

class QWidget;

namespace keq::ui {

class QtMessageBoxService : public MessageBoxService {
public:
    int show(const std::string& caption, const std::string& text, int buttons, int icon) override;
};

// Installs the Qt service; returns the previous one.
std::shared_ptr<MessageBoxService> InstallQtMessageBoxService();

// Shorthand for GUI code: the same service, with QString texts.
int ShowMessageBox(const QString& caption, const QString& text, int buttons = MbOk,
                   int icon = MbIconExclamation);

} // namespace keq::ui
