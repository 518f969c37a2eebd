#pragma once
// The buttons of a customisable toolbar as an ordered list of item ids, 0
// standing for a separator, with its stored form: the ids joined by commas.
#include <QString>
#include <functional>
#include <vector>

namespace keq::ui {

QString FormatToolbarItems(const std::vector<int>& items);
// Reads the stored form. Anything that is not a number is skipped, so a
// damaged value gives what it still holds.
std::vector<int> ParseToolbarItems(const QString& text);

// Makes saved arrangements of several toolbars fit the running program:
// ids that `known` rejects are dropped, a command stands at most once on
// one toolbar, and an item for which `single` holds (a control: one
// widget) stands only at its first place over all the toolbars.
void SanitizeToolbarItems(std::vector<std::vector<int>>& bars,
                          const std::function<bool(int)>& known,
                          const std::function<bool(int)>& single);

} // namespace keq::ui
