#pragma once
// The recent-file list: at most 15 paths, newest first, stored as "File1"
// to "File15" in the section "Recent File List", shown as numbered items
// of a File submenu placeholder.
#include <QObject>
#include <QStringList>

class QMenu;
class QSettings;

namespace keq::ui {

class RecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 15;

    explicit RecentFiles(QObject* parent = nullptr);

    void load(QSettings& settings);
    void save(QSettings& settings) const;

    const QStringList& paths() const { return paths_; }
    // Moves `path` to the top (compared as files, so one file is listed once).
    void add(const QString& path);
    void remove(const QString& path);

    // The menu text of entry i: "&1 name" (the full path when two entries
    // share a file name).
    QString menuText(int index) const;

signals:
    void changed();

private:
    QStringList paths_;
};

} // namespace keq::ui
