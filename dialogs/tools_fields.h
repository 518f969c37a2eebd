#pragma once
// Field exchange of the trade tools' dialogs: numbers shown as the
// framework shows them (integers plain, reals "%.15g"), read in the C
// locale whatever the user's locale, range-checked, and on the first bad
// field the framework's message, the field focused with its text selected.
#include <QString>
#include <optional>
#include <utility>

class QLineEdit;

namespace keq::ui {

QString FieldText(double value);
QString FieldText(int value);

// Plain reads without messages (nullopt when the text is no number).
std::optional<double> ParseFieldDouble(const QString& text);
std::optional<int> ParseFieldInt(const QString& text);

// Reads the field; on failure shows the message ("KEQ", exclamation),
// focuses and selects the field and returns false (out unchanged).
bool ExchangeDouble(QLineEdit* field, double& out,
                    std::optional<std::pair<double, double>> range = std::nullopt);
bool ExchangeInt(QLineEdit* field, int& out,
                 std::optional<std::pair<int, int>> range = std::nullopt);

} // namespace keq::ui
