#pragma once
// Connects the application to the dialogs that live below it: the
// document prompts (file dialogs, the Trades File Format dialog, the trade
// file search note) and the file-creation options of File Open.
namespace keq::app {

class KEQApp;

void InstallAppDialogs(KEQApp& app);

} // namespace keq::app
