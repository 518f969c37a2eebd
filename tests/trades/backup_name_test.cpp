/*
 * Checks how MakeBackupTradesFileName turns a trades-file path, a document folder, a time and a
 * number into a backup name. The part after the last dot of the file name is cut off, but dots in
 * folders and a leading dot are not cut. The name then gets "_", the unpadded month, day, year,
 * hour, minute and second run together, "_", the number and ".csv". An empty path, "Undef" or a
 * path without a file name falls back to KEQTrades in the document folder. A bare name goes into
 * the document folder.
 */
#include "trades/backup_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/crt_random.h"
#include "platform/ole_date.h"

namespace keq {
namespace {

// One row of the table: a test name, the input path, the document folder and the exact name
// expected.
struct BackupCase {
    const char* name;
    std::string path;
    std::string documentFolder;
    std::string expected;
};

class BackupName : public ::testing::TestWithParam<BackupCase> { };

TEST_P(BackupName, CutsAtTheFileExtensionOnly)
{
    const BackupCase& c = GetParam();
    // 2024-07-03 09:05:07 gives the stamp 732024957, with each part written unpadded.
    const OleDate when = OleDate::fromParts(2024, 7, 3, 9, 5, 7);
    EXPECT_EQ(MakeBackupTradesFileName(c.path, c.documentFolder, when, 42), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupName,
    ::testing::Values(
        BackupCase{"windowsPath", "C:\\data\\es.txt", "/docs", "C:\\data\\es_732024957_42.csv"},
        BackupCase{"posixPath", "/home/u/es.txt", "/docs", "/home/u/es_732024957_42.csv"},
        BackupCase{"lastDotOfName", "/home/u/es.v2.xml", "", "/home/u/es.v2_732024957_42.csv"},
        BackupCase{"dotInFolderOnly", "/data.v2/trades", "/docs",
                   "/data.v2/trades_732024957_42.csv"},
        BackupCase{"dotInWindowsFolderOnly", "C:\\data.old\\trades", "/docs",
                   "C:\\data.old\\trades_732024957_42.csv"},
        BackupCase{"folderWithoutName", "/data.v2/", "/docs",
                   "/data.v2/KEQTrades_732024957_42.csv"},
        BackupCase{"noDataFile", "Undef", "/home/u/models",
                   "/home/u/models/KEQTrades_732024957_42.csv"},
        BackupCase{"emptyPath", "", "/home/u/models", "/home/u/models/KEQTrades_732024957_42.csv"},
        BackupCase{"emptyPathNoFolder", "", "", "KEQTrades_732024957_42.csv"},
        BackupCase{"bareNameGoesBesideDocument", "es.txt", "/home/u/models/",
                   "/home/u/models/es_732024957_42.csv"},
        BackupCase{"leadingDotIsNotAnExtension", ".txt", "/m", "/m/KEQTrades_732024957_42.csv"}),
    [](const ::testing::TestParamInfo<BackupCase>& info) { return std::string(info.param.name); });

TEST(BackupName, TwoDigitPartsRunTogether)
{
    const OleDate when = OleDate::fromParts(1999, 12, 31, 23, 59, 58);
    // Two-digit parts join without separators: 12, 31, 1999, 23, 59, 58 give 12311999235958.
    EXPECT_EQ(MakeBackupTradesFileName("/t/a.csv", "", when, 1000), "/t/a_12311999235958_1000.csv");
}

TEST(BackupName, UsesTheCurrentTimeAndARandomNumber)
{
    // Seeds the runtime generator so the random part repeats from run to run.
    CrtSrand(7);
    const std::string name = MakeBackupTradesFileName("/t/es.txt", "/docs");
    std::smatch m;
    // The stamp's length varies because its parts are unpadded, so only a digit run is required.
    ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(/t/es_\d{8,14}_(\d+)\.csv)"))) << name;
    const int n = std::stoi(m[1]);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 1000);
}

} // namespace
} // namespace keq
