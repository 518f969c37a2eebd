#pragma once
// The text <-> value rules of the settings sheets' fields, without a window:
// integers load as plain decimal and numbers as "%.15g"; both read back in
// the C locale whatever the user's locale, and a bad text or a value outside
// a field's range gives one of four fixed messages. The widget side (which
// field is checked, focus, the message box) lives in dialogs/field_exchange.h.
#include <cstdint>
#include <optional>
#include <string>

namespace keq::dlg {

inline constexpr const char* kEnterInteger = "Enter an integer.";
inline constexpr const char* kEnterNumber = "Enter a number.";

// Inclusive bounds of a ranged field.
struct IntRange {
    int32_t low;
    int32_t high;
};
struct DoubleRange {
    double low;
    double high;
};

// "Enter an integer between <low> and <high>." with the bounds in plain
// decimal.
std::string IntRangeMessage(const IntRange& r);
// "Enter a number between <low> and <high>." with the bounds in their
// shortest "%.15g" form.
std::string DoubleRangeMessage(const DoubleRange& r);

std::string FormatIntField(int32_t v);
// "%.15g" in the C locale.
std::string FormatDoubleField(double v);

// Leading blanks allowed, an optional sign and decimal digits, trailing
// blanks allowed, nothing else; a value that does not fit an int32 is
// refused as well.
std::optional<int32_t> ParseIntField(const std::string& text);
// A decimal number with a point (or an exponent) in the C locale, blanks
// around it allowed; anything left over is refused. "inf"/"nan" are
// refused, since no field of the sheets means them.
std::optional<double> ParseDoubleField(const std::string& text);

// What the C library's text-to-number conversion gives in the C locale:
// the longest leading number, 0 when the text starts with none. Used by
// the two combo boxes that accept any typed text.
double LeadingNumber(const std::string& text);

// Result of checking one field: empty when good, else the message.
struct FieldCheck {
    bool ok = true;
    std::string message;
};
FieldCheck CheckInt(const std::string& text, int32_t& out, const std::optional<IntRange>& range);
FieldCheck CheckDouble(const std::string& text, double& out,
                       const std::optional<DoubleRange>& range);

// Ranges of the sheets' fields.
inline constexpr IntRange kPositiveInt{1, 2147483647};
inline constexpr IntRange kNonNegativeInt{0, 2147483647};
inline constexpr IntRange kCount100000{0, 100000};
inline constexpr DoubleRange kPercent100{0.0, 100.0};
inline constexpr DoubleRange kPercent10000{0.0, 10000.0};

} // namespace keq::dlg
