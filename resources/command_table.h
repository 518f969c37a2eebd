#pragma once
// Menu texts, shortcut keys and status-bar prompts of every command. The
// prompt holds the status-bar text, then after a newline the tool tip.
#include <span>

namespace keq::cmd {

struct CommandText {
    int id;
    const char* text;   // menu text with its mnemonic
    const char* key;    // portable key sequence ("Ctrl+Shift+N"), or ""
    const char* prompt; // "status text\ntool tip", or ""
};

std::span<const CommandText> CommandTexts();
// The entry of `id`, or nullptr.
const CommandText* FindCommandText(int id);

} // namespace keq::cmd
