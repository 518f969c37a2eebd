#pragma once
// The program's printer: the printer, paper and orientation that File >
// Print Setup chooses. Every print, of a chart or of a report, starts from
// it and leaves its choices in it, so a landscape page chosen once is the
// page of every later print. Made on first use (with the application
// object running); it goes with the application object.
class QPrinter;

namespace keq::ui {

QPrinter& SharedPrinter();

} // namespace keq::ui
