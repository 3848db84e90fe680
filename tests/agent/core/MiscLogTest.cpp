/*
 * Runs the agent binary to check its misc log. The tests cover which MiscN.log a start opens,
 * chosen from MaxNumber and NextNumber in the profile's LogFile section, and how the stored
 * counter moves on. They also check that the chosen file is rewritten rather than appended to,
 * that it copies the agent's standard output, and that it is readable by its owner only. A missing
 * log directory is only reported. Each case writes its profile and clears the misc directory
 * first, so afterwards the directory holds exactly the file of that run.
 */
#include "AgentProcess.h"
#include "CLog.h"
#include "CProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

const char kProfile[] = "/etc/tavrine/Dorvik.rc";
const char kMiscDir[] = "/var/log/tavrine/misc";
// The whole output of a --version run, and so also the whole misc log of such a run.
const std::string kVersion = "current version is : 1.30.10.\n";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Reads the profile back after the run; a missing key leaves 0.
int ReadLogKey(const char* key)
{
    CProfile profile(kProfile);
    int value = 0;
    profile.GetProfile("LogFile", key, &value);
    return value;
}

fs::path MiscLog(long long number)
{
    return fs::path(kMiscDir) / ("Misc" + std::to_string(number) + ".log");
}

// The misc logs from earlier starts (this test program's own among them)
// are cleared so that each case sees only the agent's.
void ClearMiscLogs()
{
    for (const fs::directory_entry& entry : fs::directory_iterator(kMiscDir))
        fs::remove(entry.path());
}

// number is the file the start is expected to open; maxNumber and nextNumber are the values
// expected in the profile afterwards.
struct RotationCase
{
    const char* name;
    // Profile contents before the start; nullptr for no profile at all.
    const char* profile;
    long long number;
    int maxNumber;
    int nextNumber;
};

// Worked cases: MaxNumber 5 with NextNumber 7 opens Misc2 and stores 3. MaxNumber 3 with
// NextNumber 3 opens Misc3 and wraps the counter to 1. A zero, negative, missing or over-limit
// maximum becomes 1000000. A missing NextNumber opens the file numbered by the maximum, and a
// negative NextNumber opens Misc1.
const RotationCase kRotationCases[] = {
    {"LastOfThree", "[LogFile]\nMaxNumber=3\nNextNumber=3\n", 3, 3, 1},
    {"WrapsAround", "[LogFile]\nMaxNumber=5\nNextNumber=7\n", 2, 5, 3},
    {"FirstOfFive", "[LogFile]\nMaxNumber=5\nNextNumber=1\n", 1, 5, 2},
    {"MaxZero", "[LogFile]\nMaxNumber=0\n", 1000000, 1000000, 1},
    {"MaxNegative", "[LogFile]\nMaxNumber=-4\nNextNumber=9\n", 9, 1000000, 10},
    {"MaxMissing", "[Other]\nKey=1\n", 1000000, 1000000, 1},
    {"NoProfile", nullptr, 1000000, 1000000, 1},
    {"MaxAboveLimit", "[LogFile]\nMaxNumber=2147483647\nNextNumber=2\n", 2, 1000000, 3},
    {"MaxAtLimit", "[LogFile]\nMaxNumber=2147483646\nNextNumber=2147483645\n", 2147483645,
     2147483646, 2147483646},
    {"NextNegative", "[LogFile]\nMaxNumber=3\nNextNumber=-2\n", 1, 3, 2},
};

// Makes gtest print the case name in failure messages.
void PrintTo(const RotationCase& c, std::ostream* os)
{
    *os << c.name;
}

class MiscLogRotationTest : public testing::TestWithParam<RotationCase>
{
};

TEST_P(MiscLogRotationTest, OpensTheNextFileAndAdvancesTheCounter)
{
    const RotationCase& c = GetParam();
    // Removing the profile first means NoProfile really sees none, and every other case starts
    // from its own text only.
    fs::remove(kProfile);
    if (c.profile)
        WriteFile(kProfile, c.profile);
    ClearMiscLogs();

    AgentResult result = RunAgent({"--version"});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kVersion);
    EXPECT_EQ(ReadLogKey("MaxNumber"), c.maxNumber);
    EXPECT_EQ(ReadLogKey("NextNumber"), c.nextNumber);
    EXPECT_EQ(ReadFile(MiscLog(c.number)), kVersion);
    // Exactly one file, so the start created no other log.
    EXPECT_EQ(std::distance(fs::directory_iterator(kMiscDir), fs::directory_iterator()), 1);
}

// Names each instance after its case, for example
// Numbers/MiscLogRotationTest.OpensTheNextFileAndAdvancesTheCounter/WrapsAround.
INSTANTIATE_TEST_SUITE_P(Numbers, MiscLogRotationTest, testing::ValuesIn(kRotationCases),
                         [](const testing::TestParamInfo<RotationCase>& param)
                         { return std::string(param.param.name); });

TEST(MiscLogTest, FiveStartsReuseTheThreeFilesInTurn)
{
    WriteFile(kProfile, "[LogFile]\nMaxNumber=3\n");
    ClearMiscLogs();
    // With MaxNumber 3 and no NextNumber, the first start opens Misc3 and the following starts
    // cycle through 1, 2, 3, 1. The stale text written first shows that each reuse replaces the
    // old contents.
    const long long expected[] = {3, 1, 2, 3, 1};
    for (long long number : expected)
    {
        WriteFile(MiscLog(number), "stale text of an older start\n");
        AgentResult result = RunAgent({"--version"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(ReadFile(MiscLog(number)), kVersion) << "Misc" << number << ".log";
    }
}

TEST(MiscLogTest, CopiesAllOrdinaryOutputOfARun)
{
    WriteFile(kProfile, "[LogFile]\nMaxNumber=10\nNextNumber=4\n");
    ClearMiscLogs();
    AgentResult result = StartAndStopAgent({"--debug"});
    ASSERT_EQ(result.status, 0);
    // The log holds exactly what the run printed to standard output.
    EXPECT_EQ(ReadFile(MiscLog(4)), result.out);
    EXPECT_EQ(result.out, kRunningText + std::string(kShutdownText));
}

// The log repeats whatever the agent prints, so only its owner may read it,
// also when an older, more open file of the same name is reused.
TEST(MiscLogTest, IsReadableByItsOwnerOnly)
{
    WriteFile(kProfile, "[LogFile]\nMaxNumber=4\nNextNumber=2\n");
    ClearMiscLogs();
    WriteFile(MiscLog(2), "old\n");
    // A reused file that is open to others must come out with mode 0600 after the start.
    chmod(MiscLog(2).c_str(), 0644);
    ASSERT_EQ(RunAgent({"--version"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(MiscLog(2).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Log rotation copies a running agent's log and truncates it in place.
TEST(MiscLogTest, TruncationInPlaceLeavesNoHoleBeforeTheNextLine)
{
    WriteFile(kProfile, "[LogFile]\nMaxNumber=10\nNextNumber=6\n");
    ClearMiscLogs();
    // This process opens Misc6 itself, because NextNumber is 6. Resizing the file to 0 mimics a
    // rotation. The expected contents hold no NUL fill, so the next line lands at the new end of
    // the file.
    CLog::OpenLogfile();
    CLog::ShowInfo("before the rotation\n");
    fs::resize_file(MiscLog(6), 0);
    CLog::ShowInfo("after\n");
    CLog::CloseLogfile();
    EXPECT_EQ(ReadFile(MiscLog(6)), "after\n");
}

TEST(MiscLogTest, MissingDirectoryIsReportedAndTheAgentRunsOn)
{
    // The error is printed, --version still prints and exits with 0, and the directory is not
    // created.
    fs::remove_all(kMiscDir);
    AgentResult result = RunAgent({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Open log file error: No such file or directory!\n"
                          "Please make proper directory!\n" +
                              kVersion);
    EXPECT_FALSE(fs::exists(kMiscDir));
}
} // namespace
