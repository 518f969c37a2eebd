#pragma once
// Checks a dialog built in code against its template's table of controls:
// each control found by its id has the expected widget kind and text, and
// the controls take the focus in the template's tab order.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

#include "framework/dialog_units.h"

namespace keq::ui::testing {

struct ControlRow {
    int id;
    const char* kind; // Qt class the control is, e.g. "QCheckBox"
    const char* text; // verbatim caption; nullptr when the control has none
};

inline QString ControlText(const QWidget* w)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    return {};
}

inline void ExpectControls(const QWidget& dialog, const std::vector<ControlRow>& rows)
{
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "control " << row.id);
        const auto* control = dialog.findChild<QWidget*>(ControlName(row.id));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
        if (row.text) {
            EXPECT_EQ(ControlText(control), QString::fromUtf8(row.text));
        }
    }
}

// A static text without an id: some label of the dialog shows exactly it.
inline bool HasStaticText(const QWidget& dialog, const char* text)
{
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == QString::fromUtf8(text))
            return true;
    return false;
}

// The controls with these ids come in this order along the focus chain.
inline void ExpectTabOrder(const QWidget& dialog, const std::vector<int>& ids)
{
    std::vector<QWidget*> wanted;
    for (int id : ids) {
        QWidget* w = dialog.findChild<QWidget*>(ControlName(id));
        ASSERT_NE(w, nullptr) << id;
        wanted.push_back(w);
    }
    QWidget* w = wanted.front();
    size_t next = 1;
    for (int steps = 0; steps < 500 && next < wanted.size(); ++steps) {
        w = w->nextInFocusChain();
        if (w == wanted[next])
            ++next;
        else
            for (size_t k = next + 1; k < wanted.size(); ++k)
                ASSERT_NE(w, wanted[k]) << "control " << ids[k] << " comes before " << ids[next];
    }
    EXPECT_EQ(next, wanted.size());
}

} // namespace keq::ui::testing
