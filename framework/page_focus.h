#pragma once
// The keyboard in a property sheet: the first field of the page shown has
// the focus when the sheet opens and after every change of page, so that
// what is typed reaches the page; Ctrl+Tab and Ctrl+Shift+Tab turn the
// pages from whichever field has the focus.

class QTabWidget;
class QWidget;

namespace keq::ui {

// Gives the focus to the first control of `page` that Tab reaches (none
// taken when the page has no such control). Works before the sheet shows:
// the control then has the focus when the sheet opens.
void FocusFirstField(QWidget* page);

// Ctrl+Tab (next) and Ctrl+Shift+Tab (previous) turn the enabled pages of
// `tabs` in its window, whatever has the focus there: the tab widget sees
// the keys only when no field took them first, and a combo box takes them.
void AddPageTurningKeys(QTabWidget* tabs);

} // namespace keq::ui
