#pragma once
// The trade-file dialogs for the screenshot program: each entry is a file
// stem and a factory that builds the window on the samples, not shown.
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

void AddTradeFileDialogShots(std::vector<std::pair<QString, std::function<QWidget*()>>>& shots);
