/*
 * Moves numbers between line edits and value members. Loading formats the number and shows the
 * text from its start. Saving passes the field's text, a working copy of the value and an optional
 * range to a check function, and stores the value only if the check passes. The first failing
 * field latches the exchange: its tab pages are brought forward, the message shows, the field is
 * focused and selected, and every later save returns false without reading its field.
 */
#include "dialogs/field_exchange.h"

#include <QLineEdit>
#include <QTabWidget>

#include "framework/message_box_qt.h"

namespace keq::ui {

namespace {

// setText leaves the cursor at the end, and a field narrower than its text
// would show only the tail of the number.
void LoadField(QLineEdit* edit, const std::string& text)
{
    edit->setText(QString::fromStdString(text));
    edit->home(false);
}

} // namespace

void LoadIntField(QLineEdit* edit, int32_t value)
{
    LoadField(edit, dlg::FormatIntField(value));
}

void LoadDoubleField(QLineEdit* edit, double value)
{
    LoadField(edit, dlg::FormatDoubleField(value));
}

bool FieldExchange::fail(QLineEdit* edit, const std::string& message)
{
    failed_ = true;
    failedField_ = edit;
    // The field's page must be the one showing when the message is read.
    for (QWidget* w = edit->parentWidget(); w; w = w->parentWidget()) {
        // A page added to a QTabWidget is parented to the tab widget's internal stack, so w counts
        // as a page when its grandparent is the QTabWidget. The loop keeps climbing, so each level
        // of nested tabs switches to the page on the way to the field.
        if (auto* tabs = qobject_cast<QTabWidget*>(
                w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
            const int index = tabs->indexOf(w);
            if (index >= 0)
                tabs->setCurrentIndex(index);
        }
    }
    ShowMessageBox(kFieldMessageCaption, QString::fromStdString(message), MbOk, MbIconExclamation);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

template <class T, class Range>
bool FieldExchange::save(QLineEdit* edit, T& out, const std::optional<Range>& range,
                         dlg::FieldCheck (*check)(const std::string&, T&,
                                                  const std::optional<Range>&))
{
    // After a failure, later saves leave their out values untouched, whichever field they name.
    if (failed_)
        return false;
    // The check writes into this copy, so a rejected text leaves the caller's value as it was.
    T value = out;
    const dlg::FieldCheck result = check(edit->text().toStdString(), value, range);
    if (!result.ok)
        return fail(edit, result.message);
    out = value;
    return true;
}

bool FieldExchange::saveInt(QLineEdit* edit, int32_t& out,
                            const std::optional<dlg::IntRange>& range)
{
    return save(edit, out, range, dlg::CheckInt);
}

bool FieldExchange::saveDouble(QLineEdit* edit, double& out,
                               const std::optional<dlg::DoubleRange>& range)
{
    return save(edit, out, range, dlg::CheckDouble);
}

} // namespace keq::ui
