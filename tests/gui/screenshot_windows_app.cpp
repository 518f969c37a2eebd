// Screenshots of the application's own small windows: the metric chooser,
// the replace question, the toolbars' Customize dialog and the help window.
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/app_globals.h"
#include "app/main_frame.h"
#include "app/replace_dialog.h"
#include "app/select_metrics_dlg.h"
#include "framework/help_window.h"
#include "framework/toolbar_customize_dlg.h"

// Each entry pairs a shot name with a factory that builds its window only when called.
// `customize_toolbars` yields null when no main frame exists, and `help_window` returns the shared
// help window instead of a new widget.
void AddShellPaneShots(std::vector<std::pair<QString, std::function<QWidget*()>>>& shots)
{
    shots.emplace_back(QStringLiteral("metric_chooser"), [] {
        return new keq::app::SelectMetricsDlg(keq::app::DefaultMetricList());
    });
    shots.emplace_back(QStringLiteral("replace_question"),
                       [] { return new keq::app::ReplaceDialog(); });
    shots.emplace_back(QStringLiteral("customize_toolbars"), []() -> QWidget* {
        keq::app::MainFrame* frame = keq::app::MainFrame::instance();
        return frame ? frame->makeCustomizeDialog().release() : nullptr;
    });
    shots.emplace_back(QStringLiteral("help_window"), []() -> QWidget* {
        // The samples' help folder is on the search path only while the topic is shown, then
        // cleared so later help lookups do not use it.
        keq::ui::SetHelpSearchPath({QStringLiteral(KEQ_SAMPLES_DIR "/../resources/help")});
        keq::ui::ShowHelpTopic(QStringLiteral("quick_steps.htm"));
        keq::ui::SetHelpSearchPath({});
        return keq::ui::HelpWindow::instance();
    });
}
