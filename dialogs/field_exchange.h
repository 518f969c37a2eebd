#pragma once
// Moving numbers between line edits and the settings sheets' members.
// Loading writes integers in plain decimal and numbers as "%.15g"; saving
// reads them in the C locale whatever the user's locale, checks ranges, and
// at the first bad field shows the fixed message, focuses and selects that
// field and refuses every later save of the same exchange, so that the
// caller writes nothing.
#include <QString>
#include <optional>

#include "dialogs/core/field_values.h"

class QLineEdit;
class QWidget;

namespace keq::ui {

// The field shows its text from the start.
void LoadIntField(QLineEdit* edit, int32_t value);
void LoadDoubleField(QLineEdit* edit, double value);

class FieldExchange {
public:
    // On a bad field the sheet's tab holding it becomes current before the
    // message shows.
    bool saveInt(QLineEdit* edit, int32_t& out,
                 const std::optional<dlg::IntRange>& range = std::nullopt);
    bool saveDouble(QLineEdit* edit, double& out,
                    const std::optional<dlg::DoubleRange>& range = std::nullopt);
    bool failed() const { return failed_; }
    QLineEdit* failedField() const { return failedField_; }

private:
    template <class T, class Range>
    bool save(QLineEdit* edit, T& out, const std::optional<Range>& range,
              dlg::FieldCheck (*check)(const std::string&, T&, const std::optional<Range>&));
    bool fail(QLineEdit* edit, const std::string& message);
    bool failed_ = false;
    QLineEdit* failedField_ = nullptr;
};

// The caption of the messages.
inline const QString kFieldMessageCaption = QStringLiteral("KEQ");

} // namespace keq::ui
