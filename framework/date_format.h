#pragma once
// The user's short date pattern (the desktop locale's, as the program's
// own date texts use it) as a display format for Qt's date controls.
#include <QString>

#include "platform/locale_info.h"

namespace keq::ui {

// The short date pattern of `lcid` in Qt's notation, with the year always
// in four digits (a date control with a two-digit year cannot tell 1929
// from 2029) and without an era. "M/d/yyyy" when the locale has none.
QString ShortDateDisplayFormat(Lcid lcid);
// The same for the user's default locale.
QString ShortDateDisplayFormat();

} // namespace keq::ui
