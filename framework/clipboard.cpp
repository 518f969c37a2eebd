/*
 * Puts text, tables and images on the system clipboard through QApplication's clipboard, stripping
 * trailing NUL characters from every text form first.
 */
#include "framework/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

namespace keq::ui {

namespace {
QString WithoutNul(QString text)
{
    // Strips all trailing NULs, e.g. "abc\0\0" becomes "abc"; NULs inside the text stay.
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}
} // namespace

void CopyTextToClipboard(const QString& text)
{
    QApplication::clipboard()->setText(WithoutNul(text));
}

void CopyTableToClipboard(const QString& text, const QString& csv, const QString& html)
{
    // The clipboard takes ownership of the mime data given to setMimeData.
    auto* data = new QMimeData;
    data->setText(WithoutNul(text));
    // Empty CSV or HTML forms are left out, so only the plain text is offered.
    if (!csv.isEmpty())
        data->setData(QStringLiteral("text/csv"), WithoutNul(csv).toUtf8());
    if (!html.isEmpty())
        data->setHtml(WithoutNul(html));
    QApplication::clipboard()->setMimeData(data);
}

void CopyImageToClipboard(const QImage& image)
{
    QApplication::clipboard()->setImage(image);
}

} // namespace keq::ui
