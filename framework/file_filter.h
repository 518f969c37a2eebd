#pragma once
// File-dialog filters as the document and layout code writes them, in the
// Windows form "Name (*.csv)|*.csv|All Files (*.*)|*.*||", turned into the
// form QFileDialog takes. Linux file names are case-sensitive, so every
// pattern also gets its upper-case twin ("*.csv *.CSV"), and "*.*" becomes
// "*" so that names without a dot are listed too.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace keq::ui {

// One type of a file dialog's list.
struct QtFileType {
    // The description without its own parenthesised pattern text, then the
    // patterns in parentheses, e.g. "Comma Separated Files (*.csv *.CSV)".
    QString filter;
    // What a name saved under the type without an extension gets: the
    // extension of the type's first pattern as written ("htm" for
    // "*.htm;*.html"); empty when that pattern names none ("*.*").
    QString extension;
    // The extensions of all its patterns, as written ("htm", "html").
    QStringList extensions;
};

// One type per description/pattern pair, in order. A pair without
// patterns, and the empty text, give no type.
std::vector<QtFileType> QtFileTypes(const std::string& windowsFilter);

// The types' Qt filters.
QStringList QtFileFilters(const std::string& windowsFilter);

// The same joined with ";;", as QFileDialog::setNameFilter takes it.
QString QtFileFilter(const std::string& windowsFilter);

} // namespace keq::ui
