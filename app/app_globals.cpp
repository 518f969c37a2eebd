/*
 * Holds the program-wide default summary-metric list and the report font choices.
 * DefaultMetricList is the fixed built-in list of 24 numbers. DefaultMetrics is a changeable copy,
 * which LoadDefaultMetrics replaces from the "Metrics" value of the workspace settings group and
 * SaveDefaultMetrics writes back there.
 */
#include "app/app_globals.h"

#include <QFontDatabase>

#include "framework/settings.h"

namespace keq::app {

const std::vector<int32_t>& DefaultMetricList()
{
    static const std::vector<int32_t> list = {4,  5,  0,  82, 83, 6,  7,  10, 11, 32, 12, 16,
                                              25, 18, 22, 24, 26, 28, 29, 35, 36, 3,  52, 56};
    return list;
}

std::vector<int32_t>& DefaultMetrics()
{
    // This holds a copy of the built-in list until LoadDefaultMetrics replaces it.
    static std::vector<int32_t> metrics = DefaultMetricList();
    return metrics;
}

void LoadDefaultMetrics()
{
    auto settings = ui::OpenSettings();
    settings->beginGroup(QString::fromLatin1(ui::kWorkspaceSection));
    const std::vector<int32_t> stored =
        ui::DecodeMetricList(settings->value(QStringLiteral("Metrics")).toByteArray());
    settings->endGroup();
    // An empty decoded list, as when nothing is stored, falls back to the built-in list.
    DefaultMetrics() = stored.empty() ? DefaultMetricList() : stored;
}

void SaveDefaultMetrics()
{
    auto settings = ui::OpenSettings();
    settings->beginGroup(QString::fromLatin1(ui::kWorkspaceSection));
    settings->setValue(QStringLiteral("Metrics"), ui::EncodeMetricList(DefaultMetrics()));
    settings->endGroup();
}

QString ReportFontFace()
{
    // The reports were laid out for a CJK-capable sans face; the nearest
    // face every Linux desktop has is the default sans-serif.
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

int ReportFontHeight()
{
    // Pixel heights: 12 for normal text, 14 for headings.
    return 12;
}

int ReportHeadingHeight()
{
    return 14;
}

} // namespace keq::app
