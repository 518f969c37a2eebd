#pragma once
// Which help topic covers which window: F1 in a window opens its topic,
// and a window no topic covers opens the contents.

namespace keq::app {

void RegisterWindowHelpTopics();

} // namespace keq::app
