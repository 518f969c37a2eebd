#pragma once
// The small widgets every trade-tool dialog builds the same way: labels and
// fields named by their control ids, the titles' font, and the radio pair
// that picks the current sequence of trades or a Monte Carlo analysis.
#include <QButtonGroup>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <string>

#include "framework/dialog_units.h"

namespace keq::ui::tools_ui {

inline QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A label; id 0 leaves it unnamed (a static text of the template).
inline QLabel* IdLabel(QWidget* parent, const QString& text, int id = 0)
{
    auto* l = new QLabel(text, parent);
    if (id)
        SetControlId(l, id);
    return l;
}

inline QLineEdit* IdEdit(QWidget* parent, int id, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    SetControlId(e, id);
    return e;
}

// A read-only value the user cannot tab into.
inline QLineEdit* ValueField(QWidget* parent, int id)
{
    QLineEdit* e = IdEdit(parent, id);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// The section titles: the dialog font at 12 pixels, not bold.
inline QFont TitleFont(const QFont& dialogFont)
{
    QFont f = dialogFont;
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    return f;
}

// "Current sequence of trades" (id 0 in the group) and "Monte Carlo
// analysis" (id 1), `simulation` checked.
inline QButtonGroup* SimulationChoice(QWidget* parent, int currentId, int monteCarloId,
                                      int simulation)
{
    auto* group = new QButtonGroup(parent);
    auto* cur = new QRadioButton(QStringLiteral("Current sequence of trades"), parent);
    auto* mc = new QRadioButton(QStringLiteral("Monte Carlo analysis"), parent);
    SetControlId(cur, currentId);
    SetControlId(mc, monteCarloId);
    group->addButton(cur, 0);
    group->addButton(mc, 1);
    (simulation == 1 ? mc : cur)->setChecked(true);
    return group;
}

} // namespace keq::ui::tools_ui
