#include "dialogs/field_exchange.h"

#include <QLineEdit>
#include <QTabWidget>

#include "framework/message_box_qt.h"

namespace keq::ui {

void LoadIntField(QLineEdit* edit, int32_t value)
{
    edit->setText(QString::fromStdString(dlg::FormatIntField(value)));
}

void LoadDoubleField(QLineEdit* edit, double value)
{
    edit->setText(QString::fromStdString(dlg::FormatDoubleField(value)));
}

bool FieldExchange::fail(QLineEdit* edit, const std::string& message)
{
    failed_ = true;
    failedField_ = edit;
    // The field's page must be the one showing when the message is read.
    for (QWidget* w = edit->parentWidget(); w; w = w->parentWidget()) {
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

bool FieldExchange::saveInt(QLineEdit* edit, int32_t& out,
                            const std::optional<dlg::IntRange>& range)
{
    if (failed_)
        return false;
    int32_t value = out;
    const dlg::FieldCheck check = dlg::CheckInt(edit->text().toStdString(), value, range);
    if (!check.ok)
        return fail(edit, check.message);
    out = value;
    return true;
}

bool FieldExchange::saveDouble(QLineEdit* edit, double& out,
                               const std::optional<dlg::DoubleRange>& range)
{
    if (failed_)
        return false;
    double value = out;
    const dlg::FieldCheck check = dlg::CheckDouble(edit->text().toStdString(), value, range);
    if (!check.ok)
        return fail(edit, check.message);
    out = value;
    return true;
}

} // namespace keq::ui
