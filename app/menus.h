#pragma once
// The menu bars: with no document open (128), for a market system (129)
// and for a portfolio (132).
#include <vector>

#include "framework/action_manager.h"

namespace keq::app {

std::vector<ui::MenuItem> MainMenu();
std::vector<ui::MenuItem> MarketSystemMenu();
std::vector<ui::MenuItem> PortfolioMenu();
// The main toolbar's buttons (0 = separator).
std::vector<int> MainToolbarButtons();

} // namespace keq::app
