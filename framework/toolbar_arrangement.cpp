/*
 * Converts a toolbar's item list to and from its comma-joined stored form and trims saved
 * arrangements to what the running program allows. SanitizeToolbarItems tracks the ids already
 * placed on each toolbar and, for single items, over all toolbars, so an item's first place wins.
 */
#include "framework/toolbar_arrangement.h"

#include <QStringList>
#include <algorithm>
#include <set>

namespace keq::ui {

QString FormatToolbarItems(const std::vector<int>& items)
{
    QStringList parts;
    for (int id : items)
        parts << QString::number(id);
    return parts.join(',');
}

std::vector<int> ParseToolbarItems(const QString& text)
{
    std::vector<int> items;
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        // Non-numbers and negative ids are dropped, while 0 stays as a separator: "3, x,0,-2"
        // gives 3 and 0.
        if (ok && id >= 0)
            items.push_back(id);
    }
    return items;
}

void SanitizeToolbarItems(std::vector<std::vector<int>>& bars,
                          const std::function<bool(int)>& known,
                          const std::function<bool(int)>& single)
{
    std::set<int> placedSingles;
    for (std::vector<int>& bar : bars) {
        std::set<int> onThisBar;
        std::vector<int> kept;
        for (int id : bar) {
            // Separators may repeat and skip the known and duplicate checks.
            if (id == 0) {
                kept.push_back(0);
                continue;
            }
            if (!known(id) || !onThisBar.insert(id).second)
                continue;
            if (single(id) && !placedSingles.insert(id).second)
                continue;
            kept.push_back(id);
        }
        bar = std::move(kept);
    }
}

} // namespace keq::ui
