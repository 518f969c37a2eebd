// Windows of the shell's start-up, About and Properties commands for the
// screenshot program: each factory builds its window filled as the program
// would, set up but not shown and not modal.
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/about_dlg.h"
#include "app/file_props_dlg.h"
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
    shots.emplace_back(QStringLiteral("file_properties_market_system"), [] {
        auto* dlg = new FilePropsDlg;
        dlg->path = QStringLiteral("/home/trader/KEQ/Systems/Breakout ES daily.keq");
        dlg->tradesFile = QStringLiteral("/home/trader/KEQ/Trades/breakout_es_daily.csv");
        dlg->fileType = QStringLiteral("Market System");
        dlg->version = QStringLiteral("4.0.0");
        dlg->created = QStringLiteral("Tuesday, 2 March 2021 10:15:07");
        dlg->modified = QStringLiteral("Friday, 5 March 2021 16:40:12");
        dlg->size = QStringLiteral("18432");
        dlg->OnInitDialog();
        return static_cast<QWidget*>(dlg);
    });
    shots.emplace_back(QStringLiteral("file_properties_portfolio"), [] {
        auto* dlg = new FilePropsDlg;
        dlg->path = QStringLiteral("/home/trader/KEQ/Portfolios/Futures trend.keqport");
        dlg->fileType = QStringLiteral("Portfolio");
        dlg->version = QStringLiteral("4.0.0");
        dlg->created = QStringLiteral("Monday, 1 March 2021 09:00:00");
        dlg->modified = QStringLiteral("Monday, 8 March 2021 17:22:45");
        dlg->size = QStringLiteral("5120");
        dlg->OnInitDialog();
        return static_cast<QWidget*>(dlg);
    });
}
