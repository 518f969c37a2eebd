#pragma once
// The message-box service. Engine code asks through it; the GUI installs a
// real dialog, tests install a recorder that returns a chosen answer. With
// no service installed the call answers as if the default button were
// pressed and shows nothing.
#include <memory>
#include <string>

namespace keq {

enum MessageBoxButtons : int { MbOk = 0, MbOkCancel = 1, MbYesNoCancel = 3, MbYesNo = 4 };
enum MessageBoxIcon : int {
    MbIconNone = 0,
    MbIconQuestion = 32,
    MbIconExclamation = 48,
    MbIconInformation = 64,
    MbIconProgram = 128
};
enum MessageBoxResult : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int show(const std::string& caption, const std::string& text, int buttons,
                     int icon) = 0;
};

// Installs the service for the process (nullptr removes it) and returns the
// previous one.
std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service);
std::shared_ptr<MessageBoxService> GetMessageBoxService();

// The answer of the default button: IdYes for the Yes/No kinds, else IdOk.
int DefaultMessageBoxAnswer(int buttons);

// Shows through the installed service; IdOk (for Ok/OkCancel) or IdYes
// (for the Yes/No kinds) when none is installed.
int PlatformMessageBox(const std::string& caption, const std::string& text, int buttons, int icon);

} // namespace keq
