// Windows of the shell's start-up and About commands for the screenshot
// program (Properties is opened on the sample documents with the
// application's shots): each factory builds its window filled as the program
// would, set up but not shown and not modal.
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/about_dlg.h"
#include "app/intro_help_dlg.h"
#include "app/splash_wnd.h"

void AddShellDialogShots(std::vector<std::pair<QString, std::function<QWidget*()>>>& shots)
{
    using namespace keq::ui;
    shots.emplace_back(QStringLiteral("splash"), [] {
        auto* splash = new CSplashWnd;
        splash->period = 24 * 3600 * 1000; // stays until the shot is taken
        splash->CreateSplash();
        return static_cast<QWidget*>(splash);
    });
    shots.emplace_back(QStringLiteral("getting_started"), [] {
        auto* dlg = new IntroHelpDlg;
        dlg->dontShowAtStartup = 0;
        dlg->OnInitDialog();
        return static_cast<QWidget*>(dlg);
    });
    shots.emplace_back(QStringLiteral("about"), [] {
        auto* dlg = new CAboutDlg;
        dlg->OnInitDialog();
        return static_cast<QWidget*>(dlg);
    });
}
