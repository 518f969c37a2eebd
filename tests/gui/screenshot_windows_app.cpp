// Screenshots of the application's own small windows: the metric chooser
// and the replace question.
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/app_globals.h"
#include "app/replace_dialog.h"
#include "app/select_metrics_dlg.h"

void AddShellPaneShots(std::vector<std::pair<QString, std::function<QWidget*()>>>& shots)
{
    shots.emplace_back(QStringLiteral("metric_chooser"), [] {
        return new keq::app::SelectMetricsDlg(keq::app::DefaultMetricList());
    });
    shots.emplace_back(QStringLiteral("replace_question"),
                       [] { return new keq::app::ReplaceDialog(); });
}
