/*
 * Keeps the recent paths newest first, capped at kMaxEntries. Load and save map them to numbered
 * keys of the settings group, and load, add and remove emit changed so the menu can be rebuilt
 * through menuText.
 */
#include "framework/recent_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "framework/settings.h"

namespace keq::ui {

namespace {
bool SameFile(const QString& a, const QString& b)
{
    // Relative paths resolve against the working directory and '.' or '..' parts are cleaned, so
    // different spellings of one file compare equal.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
        QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}
} // namespace

RecentFiles::RecentFiles(QObject* parent) : QObject(parent)
{
}

void RecentFiles::load(QSettings& settings)
{
    paths_.clear();
    settings.beginGroup(QString::fromLatin1(kRecentFileSection));
    for (int i = 1; i <= kMaxEntries; ++i) {
        const QString p = settings.value(QStringLiteral("File%1").arg(i)).toString();
        // Empty keys are skipped, so File1 and File3 with no File2 load as entries 0 and 1.
        if (!p.isEmpty() && paths_.size() < kMaxEntries)
            paths_ << p;
    }
    settings.endGroup();
    emit changed();
}

void RecentFiles::save(QSettings& settings) const
{
    settings.beginGroup(QString::fromLatin1(kRecentFileSection));
    for (int i = 1; i <= kMaxEntries; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        // Keys past the list's end are removed, so a shorter list leaves no stale entries from an
        // earlier save.
        if (i <= paths_.size())
            settings.setValue(key, paths_[i - 1]);
        else
            settings.remove(key);
    }
    settings.endGroup();
}

void RecentFiles::add(const QString& path)
{
    if (path.isEmpty())
        return;
    for (int i = static_cast<int>(paths_.size()) - 1; i >= 0; --i) {
        if (SameFile(paths_[i], path))
            paths_.removeAt(i);
    }
    paths_.prepend(QFileInfo(path).absoluteFilePath());
    while (paths_.size() > kMaxEntries)
        paths_.removeLast();
    emit changed();
}

void RecentFiles::remove(const QString& path)
{
    for (int i = static_cast<int>(paths_.size()) - 1; i >= 0; --i) {
        if (SameFile(paths_[i], path))
            paths_.removeAt(i);
    }
    emit changed();
}

QString RecentFiles::menuText(int index) const
{
    if (index < 0 || index >= paths_.size())
        return {};
    const QString name = QFileInfo(paths_[index]).fileName();
    int sameName = 0;
    for (const QString& p : paths_)
        sameName += QFileInfo(p).fileName() == name ? 1 : 0;
    // Two entries named a.keq in different folders both show their full path, with native
    // separators.
    QString shown = sameName > 1 ? QDir::toNativeSeparators(paths_[index]) : name;
    shown.replace('&', QStringLiteral("&&"));
    // Only entries 0 to 8 get a mnemonic, &1 to &9; the tenth shows as "10 name".
    return index < 9 ? QStringLiteral("&%1 %2").arg(index + 1).arg(shown)
                     : QStringLiteral("%1 %2").arg(index + 1).arg(shown);
}

} // namespace keq::ui
