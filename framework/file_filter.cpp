/*
 * Turns a Windows file-dialog filter string such as "Text (*.txt)|*.txt||" into the filters a Qt
 * file dialog takes. QtFileTypes splits the string on '|' into description and pattern pairs. Each
 * pattern is cleaned by QtPattern and its extension read by ExtensionOf, and the "description
 * (patterns)" text is built from the results. QtFileFilters and QtFileFilter only collect and join
 * what QtFileTypes returns.
 */
#include "framework/file_filter.h"

#include <QRegularExpression>

namespace keq::ui {

namespace {

// Trims the pattern and maps only the exact text "*.*" to "*". Any other text, including an empty
// string, comes back trimmed and otherwise unchanged.
QString QtPattern(QString pattern)
{
    pattern = pattern.trimmed();
    if (pattern == QLatin1String("*.*"))
        return QStringLiteral("*");
    return pattern;
}

// "*.htm" -> "htm"; nothing for a pattern whose end is itself a wildcard.
QString ExtensionOf(const QString& pattern)
{
    // The last dot decides, so "*.tar.gz" gives "gz", and a pattern without a dot, such as "*",
    // gives nothing.
    const qsizetype dot = pattern.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = pattern.mid(dot + 1);
    // Any of * ? [ ] after the dot counts as a wildcard, so both "*.*" and "*.htm?" give no
    // extension.
    static const QRegularExpression wildcard(QStringLiteral("[*?\\[\\]]"));
    return extension.contains(wildcard) ? QString() : extension;
}

} // namespace

std::vector<QtFileType> QtFileTypes(const std::string& windowsFilter)
{
    const QStringList parts = QString::fromStdString(windowsFilter).split(QLatin1Char('|'));
    std::vector<QtFileType> types;
    // Steps in pairs, so a description with no pattern part after it is dropped. For example,
    // "A|*.a|B" splits into 3 parts, and only i = 0 runs.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        if (description.isEmpty() && parts[i + 1].trimmed().isEmpty())
            break; // the "||" that ends the list
        // The description shows its own pattern text in parentheses; Qt
        // takes the patterns from the last parenthesised part, so that part
        // is replaced by the real list.
        static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        // "Comma Separated Files (*.csv)" becomes "Comma Separated Files". Only a final group
        // without nested parentheses is removed.
        description.remove(trailingPatterns);

        QStringList patterns;
        QString extension;
        QStringList extensions;
        for (const QString& raw : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = QtPattern(raw);
            if (pattern.isEmpty())
                continue;
            const QString own = ExtensionOf(pattern);
            // The default extension comes from the first pattern kept, even when that pattern has
            // none. So "*.*;*.txt" gives an empty default but the extensions list ("txt").
            if (patterns.isEmpty())
                extension = own;
            if (!own.isEmpty() && !extensions.contains(own))
                extensions << own;
            if (!patterns.contains(pattern))
                patterns << pattern;
            // The duplicate check covers the whole list, so "*.csv;*.CSV" yields "*.csv *.CSV"
            // only once. The upper-case form of "*" is "*" itself and is skipped.
            const QString upper = pattern.toUpper();
            if (!patterns.contains(upper))
                patterns << upper;
        }
        if (patterns.isEmpty())
            continue;
        // When the description is empty after the removal, the pattern list stands in for it. For
        // example, "(*.csv)|*.csv" gives "*.csv *.CSV (*.csv *.CSV)".
        if (description.isEmpty())
            description = patterns.join(QLatin1Char(' '));
        types.push_back(
            {QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' '))), extension,
             extensions});
    }
    return types;
}

QStringList QtFileFilters(const std::string& windowsFilter)
{
    QStringList filters;
    for (const QtFileType& type : QtFileTypes(windowsFilter))
        filters << type.filter;
    return filters;
}

QString QtFileFilter(const std::string& windowsFilter)
{
    return QtFileFilters(windowsFilter).join(QStringLiteral(";;"));
}

} // namespace keq::ui
