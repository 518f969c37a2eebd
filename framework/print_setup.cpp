#include "framework/print_setup.h"

#include <QCoreApplication>
#include <QPrinter>
#include <memory>

namespace keq::ui {

namespace {

std::unique_ptr<QPrinter>& Printer()
{
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

} // namespace

QPrinter& SharedPrinter()
{
    std::unique_ptr<QPrinter>& printer = Printer();
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // A printer outlives no application object: its print system goes
        // with the application's plug-ins.
        qAddPostRoutine([] { Printer().reset(); });
    }
    return *printer;
}

} // namespace keq::ui
