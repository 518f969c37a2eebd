#pragma once
// The GUI test fixture of the tests that work through the main window.
#include <gtest/gtest.h>

#include "support/gui_app_fixture.h"

namespace keq::test {

// A test of the whole application with its main window shown at 1200 by
// 800, for the tests that work through the window as a user does. `Base`
// is ::testing::Test or a parameterised test.
template <class Base = ::testing::Test>
class ShownMainWindow : public Base {
protected:
    QuietGuiApp gui;

    app::MainFrame& frame() { return *gui.app().mainFrame(); }

    void SetUp() override
    {
        frame().resize(1200, 800);
        frame().show();
    }
};

} // namespace keq::test
