#pragma once
// The small widgets every trade-tool dialog builds the same way: labels and
// fields named by their control ids, the titles' font, and radio pairs
// (such as the choice of the current sequence of trades or a Monte Carlo
// analysis).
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

// Two radio buttons in a group (ids 0 and 1 there), the one of `checked`
// (0 or 1) checked.
inline QButtonGroup* RadioPair(QWidget* parent, const QString& first, int firstId,
                               const QString& second, int secondId, int checked)
{
    auto* group = new QButtonGroup(parent);
    auto* a = new QRadioButton(first, parent);
    auto* b = new QRadioButton(second, parent);
    SetControlId(a, firstId);
    SetControlId(b, secondId);
    group->addButton(a, 0);
    group->addButton(b, 1);
    (checked == 1 ? b : a)->setChecked(true);
    return group;
}

// "Current sequence of trades" (0) or "Monte Carlo analysis" (1).
inline QButtonGroup* SimulationChoice(QWidget* parent, int currentId, int monteCarloId,
                                      int simulation)
{
    return RadioPair(parent, QStringLiteral("Current sequence of trades"), currentId,
                     QStringLiteral("Monte Carlo analysis"), monteCarloId, simulation);
}

} // namespace keq::ui::tools_ui
