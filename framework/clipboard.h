#pragma once
// The clipboard: Unicode text, with CSV and HTML forms where tables are
// copied, and images. No trailing NUL: Qt carries the length.
#include <QString>

class QImage;

namespace keq::ui {

void CopyTextToClipboard(const QString& text);
// Text, plus "text/csv" and "text/html" forms of the same table.
void CopyTableToClipboard(const QString& text, const QString& csv, const QString& html);
void CopyImageToClipboard(const QImage& image);

} // namespace keq::ui
