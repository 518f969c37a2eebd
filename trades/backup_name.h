#pragma once
// Names of back-up copies of trade files, written when the trades cannot go
// back to their own file (an XML list) or no file could be chosen.
#include <cstdint>
#include <string>

namespace keq {

class OleDate;

// `path` without its file name's extension (a dot in a folder name does not
// count), then "_" and the month, day, year, hour, minute and second of the
// current local time run together without leading zeros, then "_", a random
// number from 1 to 1000 (RandomInt) and ".csv":
//   /data/es.txt on 3 July 2024 09:05:07 -> /data/es_732024957_<n>.csv
// A file name without an extension keeps its whole name. When there is no
// data file (an empty path, or a bare name without extension such as the
// "Undef" of a new market system) the name starts with "KEQTrades". A
// result without a folder is placed in `documentFolder` (unless that is
// empty), so a back-up never lands in the process's current folder.
std::string MakeBackupTradesFileName(const std::string& path, const std::string& documentFolder);

// The same for a given local time and number.
std::string MakeBackupTradesFileName(const std::string& path, const std::string& documentFolder,
                                     const OleDate& localTime, int32_t number);

} // namespace keq
