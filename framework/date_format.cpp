#include "framework/date_format.h"

namespace keq::ui {

QString ShortDateDisplayFormat(Lcid lcid)
{
    const std::optional<std::string> pattern = LocaleInfo(lcid, LocaleField::SSHORTDATE);
    if (!pattern || pattern->empty())
        return QStringLiteral("M/d/yyyy");
    // The Windows pattern letters d, M and y mean what Qt's do, and both
    // quote literal text in single quotes; only the year's forms and the
    // era differ.
    const QString in = QString::fromStdString(*pattern);
    QString out;
    for (qsizetype i = 0; i < in.size();) {
        const QChar c = in[i];
        if (c == u'\'') {
            const qsizetype end = in.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? in.size() : end + 1;
            out += in.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype run = 1;
        while (i + run < in.size() && in[i + run] == c)
            ++run;
        if (c == u'y')
            out += QStringLiteral("yyyy");
        else if (c != u'g')
            out += in.mid(i, run);
        i += run;
    }
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("M/d/yyyy") : out;
}

QString ShortDateDisplayFormat()
{
    return ShortDateDisplayFormat(UserDefaultLcid());
}

} // namespace keq::ui
