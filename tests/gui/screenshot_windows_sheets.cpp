// The settings sheets for the screenshot program: every page of every
// sheet, over a dated futures system built in memory.
#include <QString>
#include <QTabWidget>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "dialogs/depend_sheet.h"
#include "dialogs/port_ps_sheet.h"
#include "dialogs/port_setup_sheet.h"
#include "dialogs/pos_size_sheet.h"
#include "dialogs/setup_sheet.h"
#include "gui/sheet_fake_documents.h"
#include "gui/screenshot_documents.h"
#include "gui/sheet_fake_portfolio.h"

namespace {

// Built once and kept as a function-local static for the whole run, because each sheet holds a
// reference to this document; every sheet shot therefore shares one object, and any change made to
// it stays for the shots that follow.
keq::ui::testing::FakeSystemDocument& ShotDocument()
{
    // Lives as long as the program: the sheets keep a reference to it.
    static keq::ui::testing::FakeSystemDocument doc;
    // Only the first call sets the analysis fields below; later calls return the document as it
    // now stands.
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        // These analysis values are set before any sheet is built, so every page opens on them
        // rather than on the fake document's defaults.
        doc.ms.analysis.psMethod = keq::kPSFixedRatio;
        doc.ms.analysis.withdrawalsOn = 1;
        doc.ms.analysis.withdrawalAmount = 500;
        doc.ms.analysis.dependRules.type = 3;
        doc.ms.analysis.dependRules.lossType = 8;
        doc.ms.analysis.increaseRuleOn = 1;
        doc.ms.analysis.increasePercent = 25;
        doc.ms.analysis.maLength = 20;
    }
    return doc;
}

// A portfolio of the three sample systems the program saved.
keq::ui::testing::FakePortfolioDocument& ShotPortfolio()
{
    // Same once-only static pattern as ShotDocument, so the setup sheet, the sizing sheet and the
    // member dialogs all read one portfolio.
    static keq::ui::testing::FakePortfolioDocument doc;
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        // The sample paths come as QString and are converted one by one, because SetMarketSystems
        // takes std::string paths.
        std::vector<std::string> paths;
        for (const QString& path : keq::shots::Samples().systems)
            paths.push_back(path.toStdString());
        // The count and the per-member vector follow the sample list; with three samples this
        // passes 3, the three paths and {1, 1, 1}.
        doc.pf.SetMarketSystems(static_cast<int32_t>(paths.size()), 0, paths,
                                std::vector<int32_t>(paths.size(), 1));
        std::string failed;
        // A zero result prints the names in `failed` and the setup still goes on; `prepared` is
        // already true, so a later call does not try again.
        if (doc.pf.InitMarketSystems(failed) == 0)
            std::fprintf(stderr, "portfolio members not read: %s\n", failed.c_str());
        // Starting equity is set on the combined analysis after the members are read.
        doc.pf.combined.analysis.startingEquity = 100000;
    }
    return doc;
}

// Builds a factory that makes a new Sheet on ShotDocument(), passing `args` after it, and opens it
// on tab `page`; it returns the Sheet itself.
template <class Sheet, class... Args>
std::function<QWidget*()> PageShot(int page, Args&&... args)
{
    // `page` and `args` are captured by copy, because the factory runs later in main, after this
    // call has returned.
    return [page, args...]() -> QWidget* {
        auto* sheet = new Sheet(ShotDocument(), args...);
        sheet->tabs()->setCurrentIndex(page);
        return sheet;
    };
}

} // namespace

void AddSettingsSheetShots(std::vector<std::pair<QString, std::function<QWidget*()>>>& shots)
{
    using namespace keq::ui;
    // Each name's index is the tab index, and the loop bound equals the array length; index 2, for
    // example, gives the stem "analysis_setup_options" and selects the third tab.
    const char* setupPages[] = {"input_data", "account_settings", "options", "monte_carlo"};
    for (int i = 0; i < 4; ++i)
        shots.emplace_back(QStringLiteral("analysis_setup_") + setupPages[i],
                           PageShot<SetupSheet>(i));
    const char* sizingPages[] = {"method", "crossovers"};
    for (int i = 0; i < 2; ++i)
        shots.emplace_back(QStringLiteral("position_sizing_") + sizingPages[i],
                           PageShot<PosSizeSheet>(i));
    const char* dependPages[] = {"basic", "win", "loss", "profit_loss"};
    for (int i = 0; i < 4; ++i)
        shots.emplace_back(QStringLiteral("dependency_rules_") + dependPages[i], [i]() -> QWidget* {
            auto& doc = ShotDocument();
            // Built by hand rather than through PageShot: its extra arguments are members of the
            // shared document, and PageShot would copy them into the factory instead of passing
            // the document's own.
            auto* sheet = new DependSheet(doc, doc.ms.analysis, doc.ms.accountLcid, false);
            sheet->tabs()->setCurrentIndex(i);
            return sheet;
        });
    const char* portSetupPages[] = {"market_systems", "settings_and_options", "monte_carlo"};
    for (int i = 0; i < 3; ++i)
        shots.emplace_back(QStringLiteral("portfolio_setup_") + portSetupPages[i],
                           [i]() -> QWidget* {
                               // PortSetupSheet takes the portfolio rather than ShotDocument(), so
                               // PageShot does not fit here.
                               auto* sheet = new PortSetupSheet(ShotPortfolio());
                               sheet->tabs()->setCurrentIndex(i);
                               return sheet;
                           });
    const char* portSizingPages[] = {"methods", "crossovers"};
    for (int i = 0; i < 2; ++i)
        shots.emplace_back(QStringLiteral("portfolio_position_sizing_") + portSizingPages[i],
                           [i]() -> QWidget* {
                               auto* sheet = new PortPSSheet(ShotPortfolio());
                               sheet->tabs()->setCurrentIndex(i);
                               return sheet;
                           });
    shots.emplace_back(QStringLiteral("portfolio_member_method"), []() -> QWidget* {
        auto& doc = ShotPortfolio();
        // When no member was read, there is no member 0 to show; the null result makes main skip
        // this shot.
        if (doc.pf.count < 1)
            return nullptr;
        // The method dialog for member 0, given that member's settings as LoadPortPSMembers reads
        // them.
        return new PortPSMethDlg(doc.pf, 0, keq::dlg::LoadPortPSMembers(doc.pf)[0]);
    });
    shots.emplace_back(QStringLiteral("portfolio_set_all"), []() -> QWidget* {
        auto& doc = ShotPortfolio();
        // Built on the combined analysis and prefilled from the settings of every member.
        return new PSSetAllDialog(doc.pf.combined.analysis,
                                  keq::dlg::SetAllPrefill(keq::dlg::LoadPortPSMembers(doc.pf)));
    });
}
