/*
 * Builds the path of a back-up CSV of trades. The short overload supplies the current local time
 * and a random number. The long one strips the file's extension or falls back to a KEQTrades stem,
 * moves a folderless stem into the document folder, and appends the stamp.
 */
#include "trades/backup_name.h"

#include <cstdio>

#include "platform/ole_date.h"
#include "platform/paths.h"
#include "trades/shared_functions.h"

namespace keq {

std::string MakeBackupTradesFileName(const std::string& path, const std::string& documentFolder)
{
    return MakeBackupTradesFileName(path, documentFolder, OleDate::now(), RandomInt(1, 1000));
}

std::string MakeBackupTradesFileName(const std::string& path, const std::string& documentFolder,
                                     const OleDate& localTime, int32_t number)
{
    const size_t sep = path.find_last_of("\\/");
    const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const size_t dot = path.rfind('.');
    const bool hasFolder = sep != std::string::npos;

    std::string base;
    // The dot counts only inside the file name and not at index 0, so "a.b/c" stays whole and
    // "/data/" becomes "/data/KEQTrades".
    if (dot != std::string::npos && dot >= nameStart && dot > 0)
        base = path.substr(0, dot);
    else if (hasFolder)
        base = nameStart == path.size() ? path + "KEQTrades" : path;
    else
        base = "KEQTrades";
    if (base.find_first_of("\\/") == std::string::npos && !documentFolder.empty())
        base = JoinPath(documentFolder, base);

    DateParts t;
    localTime.parts(t);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "_%d%d%d%d%d%d_%d.csv", t.month, t.day, t.year, t.hour,
                  t.minute, t.second, static_cast<int>(number));
    return base + stamp;
}

} // namespace keq
