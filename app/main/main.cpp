// KEQ's entry point: refuses politely without a display, then runs the
// application's start-up and its event loop.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "app/keq_app.h"
#include "resources/resources.h"
#include "framework/message_box_qt.h"
#include "framework/settings.h"

namespace {

bool HasDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // An explicit platform choice is enough on its own, so a run on a plugin such as offscreen is
    // not refused for lacking an X or Wayland display.
    if (platform && *platform)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as absent.
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv)
{
    // The check comes before QApplication is built, so a missing display ends in this message and
    // exit code 2 rather than in Qt failing to start its platform.
    if (!HasDisplay()) {
        std::fputs("KEQ is a desktop program and needs a display, but none was found (DISPLAY and "
                   "WAYLAND_DISPLAY are not set).\nRun it from a desktop session, over ssh -X, or "
                   "under a virtual display such as: xvfb-run bash scripts/run.sh\n",
                   stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(keq::ui::kOrganisation));
    QApplication::setApplicationName(QString::fromLatin1(keq::ui::kApplication));
    QApplication::setApplicationVersion(QStringLiteral("4.0.0"));
    // The resources are set up before the window icon is taken from them.
    keq::res::InitResources();
    QApplication::setWindowIcon(keq::res::Icon(keq::res::kProgramIcon));
    QApplication::setDesktopFileName(QStringLiteral("keq"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KEQ: analysis of closed trades"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("Documents (.keq, .keqport) or trade files to open."),
        QStringLiteral("[files...]"));
    // Qt answers --help and --version here and exits without running the rest.
    parser.process(application);

    // Installed before KEQApp exists, so message boxes asked for during start-up can be shown.
    keq::ui::InstallQtMessageBoxService();
    keq::app::KEQApp app;
    // A false start-up ends the program with code 1 before the event loop runs.
    if (!app.initInstance(parser.positionalArguments()))
        return 1;
    const int result = QApplication::exec();
    app.exitInstance();
    return result;
}
