// The report windows for the screenshot program: the results windows and
// equity tables of the sample market system and of a portfolio of three
// copies of it, and the single-report window.
#include <QApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/keq_app.h"
#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "framework/doc_template.h"
#include "reports/settings_report.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/results_windows.h"

namespace {

using keq::app::KEQApp;
using keq::app::KEQDoc;
using keq::app::PortDoc;

// The opened sample, not the empty document the program starts with.
KEQDoc* SampleMarketSystem()
{
    KEQDoc* best = nullptr;
    for (keq::ui::Document* d : KEQApp::instance()->docs()->documents())
        if (auto* k = qobject_cast<KEQDoc*>(d))
            if (!best ||
                k->marketSystem.sequence.orderLength > best->marketSystem.sequence.orderLength)
                best = k;
    return best;
}

PortDoc* SamplePortfolio()
{
    for (keq::ui::Document* d : KEQApp::instance()->docs()->documents())
        if (auto* p = qobject_cast<PortDoc*>(d))
            return p;
    static QTemporaryDir folder;
    QStringList files;
    for (const char* name : {"Breakout ES.txt", "Trend NQ.txt", "Swing CL.txt"}) {
        const QString path = folder.path() + "/" + name;
        QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), path);
        files << path;
    }
    KEQApp::instance()->askFileCreationOptions = [](keq::app::FileCreationOptions& o) {
        o.mode = 0;
        o.portfolio = true;
        return true;
    };
    KEQApp::instance()->openFiles(files);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    for (keq::ui::Document* d : KEQApp::instance()->docs()->documents())
        if (auto* p = qobject_cast<PortDoc*>(d))
            return p;
    return nullptr;
}

} // namespace

void AddReportWindowShots(std::vector<std::pair<QString, std::function<QWidget*()>>>& shots)
{
    using namespace keq::ui;
    for (int tab : {0, 1, 2, 3}) {
        shots.emplace_back(QStringLiteral("sim_results_tab%1").arg(tab), [tab] {
            auto* w = new SimResultsDialog;
            w->resize(900, 600);
            w->Open(SampleMarketSystem());
            w->selectTab(tab);
            return static_cast<QWidget*>(w);
        });
    }
    for (int tab : {1, 3, 6}) {
        shots.emplace_back(QStringLiteral("port_results_tab%1").arg(tab), [tab] {
            auto* w = new PortResultsDialog;
            w->resize(900, 600);
            w->Open(SamplePortfolio());
            w->selectTab(tab);
            return static_cast<QWidget*>(w);
        });
    }
    shots.emplace_back(QStringLiteral("equity_table"), [] {
        auto* w = new TradeViewDialog;
        w->BuildTable(SampleMarketSystem());
        return static_cast<QWidget*>(w);
    });
    shots.emplace_back(QStringLiteral("port_equity_table"), [] {
        auto* w = new PortTradeViewDlg;
        w->BuildTable(SamplePortfolio());
        return static_cast<QWidget*>(w);
    });
    shots.emplace_back(QStringLiteral("single_report"), [] {
        KEQDoc* doc = SampleMarketSystem();
        std::vector<std::string> lines;
        keq::ReportDocumentInfo info;
        info.path = doc->path().toStdString();
        keq::BuildSettingsReport(doc->marketSystem, info, lines);
        auto* w = new KEQReportDlgNoTabs(lines, doc->marketSystem.accountLcid,
                                         QStringLiteral("Market System Settings"));
        return static_cast<QWidget*>(w);
    });
}
