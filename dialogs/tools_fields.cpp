/*
 * Adapts the shared field rules of the dlg functions to Qt line edits. The formatting and plain
 * parsing functions only convert between QString and std::string around the dlg calls. The two
 * exchange functions run a dlg check against the field's text, then on failure show that check's
 * own message and return the user to the field.
 */
#include "dialogs/tools_fields.h"

#include <QLineEdit>
#include <string>

#include "dialogs/core/field_values.h"
#include "framework/message_box_qt.h"

namespace keq::ui {

// The trade tools read and write their fields exactly as the settings
// sheets do: one set of rules in dialogs/core/field_values.h.

QString FieldText(double value)
{
    return QString::fromStdString(dlg::FormatDoubleField(value));
}
QString FieldText(int value)
{
    return QString::fromStdString(dlg::FormatIntField(value));
}

std::optional<double> ParseFieldDouble(const QString& text)
{
    return dlg::ParseDoubleField(text.toStdString());
}

std::optional<int> ParseFieldInt(const QString& text)
{
    return dlg::ParseIntField(text.toStdString());
}

namespace {

// Focus and selection follow the message, so the bad field is ready to be retyped as soon as the
// box is answered.
void Complain(QLineEdit* field, const QString& message)
{
    ShowMessageBox(QStringLiteral("KEQ"), message, MbOk, MbIconExclamation);
    field->setFocus();
    field->selectAll();
}

} // namespace

bool ExchangeDouble(QLineEdit* field, double& out, std::optional<std::pair<double, double>> range)
{
    // The pair's first and second become the lower and upper bound; with no pair the check is
    // given no range at all.
    std::optional<dlg::DoubleRange> limits;
    if (range)
        limits = dlg::DoubleRange{range->first, range->second};
    const dlg::FieldCheck check = dlg::CheckDouble(field->text().toStdString(), out, limits);
    if (!check.ok)
        Complain(field, QString::fromStdString(check.message));
    return check.ok;
}

bool ExchangeInt(QLineEdit* field, int& out, std::optional<std::pair<int, int>> range)
{
    std::optional<dlg::IntRange> limits;
    if (range)
        limits = dlg::IntRange{range->first, range->second};
    // Same flow as ExchangeDouble, with the integer rules and an integer range.
    const dlg::FieldCheck check = dlg::CheckInt(field->text().toStdString(), out, limits);
    if (!check.ok)
        Complain(field, QString::fromStdString(check.message));
    return check.ok;
}

} // namespace keq::ui
