#pragma once
// The Properties command of both documents: the file's status in the texts
// the properties dialog shows.
#include <QString>
#include <optional>

namespace keq::app {

struct FilePropertiesTexts {
    QString path;
    QString tradesFile;
    QString fileType; // "Market System" or "Portfolio"
    QString version;  // "4.0.0"
    QString created;
    QString modified;
    QString size; // bytes, plain digits
};

// Nothing when the path is empty or the file cannot be read; the creation
// time falls back to the last status change where the file system keeps no
// birth time.
std::optional<FilePropertiesTexts> ReadFileProperties(const QString& path,
                                                      const QString& tradesFile,
                                                      const QString& fileType, int fileVersion);

// Reads them and shows the Properties dialog; nothing when they cannot be read.
void ShowFileProperties(const QString& path, const QString& tradesFile, const QString& fileType,
                        int fileVersion);

} // namespace keq::app
