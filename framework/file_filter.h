#pragma once
// File-dialog filters as the document and layout code writes them, in the
// Windows form "Name (*.csv)|*.csv|All Files (*.*)|*.*||", turned into the
// form QFileDialog takes. Linux file names are case-sensitive, so every
// pattern also gets its upper-case twin ("*.csv *.CSV"), and "*.*" becomes
// "*" so that names without a dot are listed too.
#include <QString>
#include <QStringList>
#include <string>

namespace keq::ui {

// One Qt filter per description/pattern pair, in order: the description
// without its own parenthesised pattern text, then the patterns in
// parentheses, e.g. "Comma Separated Files (*.csv *.CSV)". A pair without
// patterns, and the empty text, give no filter.
QStringList QtFileFilters(const std::string& windowsFilter);

// The same joined with ";;", as QFileDialog::setNameFilter takes it.
QString QtFileFilter(const std::string& windowsFilter);

} // namespace keq::ui
