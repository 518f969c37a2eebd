#pragma once
// Test support for dialogs built from a template: find controls by id, check
// a table of controls (kind and verbatim text) and the tab order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <vector>

#include "framework/dialog_units.h"

namespace keq::test {

enum class Kind { PushButton, DefaultButton, CheckBox, Static, Picture, ReadOnlyEdit };

struct TemplateControl {
    int id;
    Kind kind;
    QString text; // checked verbatim unless the row is a picture or an edit
};

inline QWidget* Control(QWidget* dialog, int id)
{
    return dialog->findChild<QWidget*>(keq::ui::ControlName(id));
}

inline void ExpectControls(QWidget* dialog, const std::vector<TemplateControl>& rows)
{
    for (const TemplateControl& row : rows) {
        SCOPED_TRACE(testing::Message() << "control " << row.id);
        QWidget* w = Control(dialog, row.id);
        ASSERT_NE(w, nullptr);
        switch (row.kind) {
            case Kind::PushButton:
            case Kind::DefaultButton: {
                auto* b = qobject_cast<QPushButton*>(w);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->text(), row.text);
                EXPECT_EQ(b->isDefault(), row.kind == Kind::DefaultButton);
                break;
            }
            case Kind::CheckBox: {
                auto* c = qobject_cast<QCheckBox*>(w);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->text(), row.text);
                break;
            }
            case Kind::Static: {
                auto* l = qobject_cast<QLabel*>(w);
                ASSERT_NE(l, nullptr);
                EXPECT_EQ(l->text(), row.text);
                break;
            }
            case Kind::Picture: {
                auto* l = qobject_cast<QLabel*>(w);
                ASSERT_NE(l, nullptr);
                EXPECT_FALSE(l->pixmap().isNull());
                break;
            }
            case Kind::ReadOnlyEdit: {
                auto* e = qobject_cast<QLineEdit*>(w);
                ASSERT_NE(e, nullptr);
                EXPECT_TRUE(e->isReadOnly());
                EXPECT_EQ(e->text(), row.text);
                break;
            }
        }
    }
}

// The controls that take the focus with Tab, in the order Tab visits them,
// starting from the first of `expected`.
inline std::vector<int> TabOrder(QWidget* dialog, int firstId)
{
    std::vector<int> ids;
    QWidget* first = Control(dialog, firstId);
    if (!first)
        return ids;
    QWidget* w = first;
    do {
        const QString name = w->objectName();
        if ((w->focusPolicy() & Qt::TabFocus) && !w->isHidden() && name.startsWith("ctl"))
            ids.push_back(name.mid(3).toInt());
        w = w->nextInFocusChain();
    } while (w && w != first);
    return ids;
}

// A static text without an id, found by its verbatim text.
inline QLabel* LabelWithText(QWidget* dialog, const QString& text)
{
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->text() == text)
            return l;
    return nullptr;
}

} // namespace keq::test
