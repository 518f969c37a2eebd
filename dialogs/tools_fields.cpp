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

QString DoubleFieldError(const QString& text, std::optional<std::pair<double, double>> range)
{
    const auto v = ParseFieldDouble(text);
    if (!v)
        return QString::fromLatin1(dlg::kEnterNumber);
    if (range && (*v < range->first || *v > range->second))
        return QString::fromStdString(dlg::DoubleRangeMessage({range->first, range->second}));
    return {};
}

QString IntFieldError(const QString& text, std::optional<std::pair<int, int>> range)
{
    const auto v = ParseFieldInt(text);
    if (!v)
        return QString::fromLatin1(dlg::kEnterInteger);
    if (range && (*v < range->first || *v > range->second))
        return QString::fromStdString(dlg::IntRangeMessage({range->first, range->second}));
    return {};
}

namespace {

void Complain(QLineEdit* field, const QString& message)
{
    ShowMessageBox(QStringLiteral("KEQ"), message, MbOk, MbIconExclamation);
    field->setFocus();
    field->selectAll();
}

} // namespace

bool ExchangeDouble(QLineEdit* field, double& out, std::optional<std::pair<double, double>> range)
{
    const QString error = DoubleFieldError(field->text(), range);
    if (!error.isEmpty()) {
        Complain(field, error);
        return false;
    }
    out = *ParseFieldDouble(field->text());
    return true;
}

bool ExchangeInt(QLineEdit* field, int& out, std::optional<std::pair<int, int>> range)
{
    const QString error = IntFieldError(field->text(), range);
    if (!error.isEmpty()) {
        Complain(field, error);
        return false;
    }
    out = *ParseFieldInt(field->text());
    return true;
}

} // namespace keq::ui
