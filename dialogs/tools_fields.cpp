#include "dialogs/tools_fields.h"

#include <QLineEdit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/message_box_qt.h"

namespace keq::ui {

namespace {

std::string Trimmed(const QString& text)
{
    return text.trimmed().toStdString();
}

QString Shortest(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return QString::fromLatin1(buf);
}

} // namespace

QString FieldText(double value)
{
    return Shortest(value);
}
QString FieldText(int value)
{
    return QString::number(value);
}

std::optional<double> ParseFieldDouble(const QString& text)
{
    const std::string s = Trimmed(text);
    if (s.empty())
        return std::nullopt;
    const char* b = s.data();
    if (*b == '+')
        ++b;
    double v = 0.0;
    const auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> ParseFieldInt(const QString& text)
{
    const std::string s = Trimmed(text);
    if (s.empty())
        return std::nullopt;
    const char* b = s.data();
    if (*b == '+')
        ++b;
    int v = 0;
    const auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

QString DoubleFieldError(const QString& text, std::optional<std::pair<double, double>> range)
{
    const auto v = ParseFieldDouble(text);
    if (!v)
        return QStringLiteral("Enter a number.");
    if (range && (*v < range->first || *v > range->second))
        return QStringLiteral("Enter a number between %1 and %2.")
            .arg(Shortest(range->first), Shortest(range->second));
    return {};
}

QString IntFieldError(const QString& text, std::optional<std::pair<int, int>> range)
{
    const auto v = ParseFieldInt(text);
    if (!v)
        return QStringLiteral("Enter an integer.");
    if (range && (*v < range->first || *v > range->second))
        return QStringLiteral("Enter an integer between %1 and %2.")
            .arg(range->first)
            .arg(range->second);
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
