/*
 * Checks the agent's diagnostic helpers against a document that is started once for the whole
 * program. The helpers covered are the 263-character limit of ShowInfo and UrgentInfo and where
 * each one writes, the debug-only ShowMessage, the byte listing of DumpMemory, the reply texts of
 * GetErrorInfo, the exit status RunProtected gives for escaping exceptions, the terminate handler,
 * and host-name truncation. Output is caught with gtest's capture helpers. Death tests run in a
 * child process whose standard output is joined to standard error. The misc-log tests depend on
 * gtest's default declaration order, because the close test leaves the log closed for everything
 * after it.
 */
#include "CAgentDoc.h"
#include "CException.h"
#include "CLog.h"
#include "StartedDocument.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Registering the environment makes gtest start the document before any test runs; the constant
// exists only so the registration happens during static initialization.
testing::Environment* const kStartedDocument = testing::AddGlobalTestEnvironment(new StartedDocument);

// This test program's own document opened a misc log at its start; it is
// the only one in the sandbox's fresh log directory.
std::string ReadMiscLog()
{
    // Returns the contents of the first entry. With a single file in the directory the iteration
    // order does not matter, and an empty directory gives "".
    for (const fs::directory_entry& entry : fs::directory_iterator("/var/log/tavrine/misc"))
    {
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return "";
}

TEST(ShowInfoTest, CutsLongTextAt263Characters)
{
    // The lengths sit on both sides of the cut: 262 and 263 pass whole, 264 loses one character,
    // 5000 comes out as 263 x's, and 0 prints nothing.
    for (size_t length : {0, 1, 262, 263, 264, 300, 5000})
    {
        const std::string text(length, 'x');
        const std::string expected(std::min<size_t>(length, 263), 'x');
        CaptureStdout();
        ShowInfo("%s", text.c_str());
        EXPECT_EQ(GetCapturedStdout(), expected) << "length " << length;
        CaptureStderr();
        // UrgentInfo keeps the same limit but writes to standard error.
        UrgentInfo("%s", text.c_str());
        EXPECT_EQ(GetCapturedStderr(), expected) << "length " << length;
    }
}

TEST(ShowInfoTest, CopiesToTheMiscLogButUrgentInfoDoesNot)
{
    CaptureStdout();
    ShowInfo("disk %d of %s\n", 3, "array0");
    // UrgentInfo writes to standard error, which is not captured here, and its line must not show
    // up in the log either.
    UrgentInfo("urgent %d\n", 4);
    EXPECT_EQ(GetCapturedStdout(), "disk 3 of array0\n");
    EXPECT_EQ(ReadMiscLog(), "disk 3 of array0\n");
}

TEST(ShowInfoTest, GoesToStandardOutputOnlyWhenTheMiscLogIsClosed)
{
    // Once the log is closed, ShowInfo still prints to standard output, and the log file is
    // expected to hold nothing.
    CLog::CloseLogfile();
    CaptureStdout();
    ShowInfo("after close\n");
    EXPECT_EQ(GetCapturedStdout(), "after close\n");
    EXPECT_EQ(ReadMiscLog(), "");
}

TEST(ShowMessageTest, PrintsTheLabelInDebugModeOnly)
{
    CaptureStdout();
    // This prints nothing because m_bDebugOn is false. The flag is switched off again afterwards
    // so that later tests see quiet mode.
    CLog::ShowMessage("quiet");
    CAgentDoc::m_bDebugOn = true;
    CLog::ShowMessage("Receive from halsen");
    CAgentDoc::m_bDebugOn = false;
    EXPECT_EQ(GetCapturedStdout(), "Receive from halsen\n");
}

// Captures everything DumpMemory prints for the given bytes.
std::string DumpOf(const std::string& bytes)
{
    CaptureStdout();
    CLog::DumpMemory(bytes.data(), static_cast<int>(bytes.size()));
    return GetCapturedStdout();
}

// Builds the expected heading. The pointer is formatted with %p so that it matches the address of
// the buffer being dumped.
std::string DumpHeading(const void* p, const char* lengths)
{
    char heading[128];
    snprintf(heading, sizeof heading, "Dump Memory at %p with length %s:\n", p, lengths);
    return heading;
}

TEST(DumpMemoryTest, ShowsEveryByteWithIndexCharacterAndValue)
{
    // Each line holds the index, the byte as a character, and its value in hex. 0xC8 shows as
    // ffffffc8 because the byte is read as a signed char and widened to int.
    const std::string bytes = "\x41\xC8";
    EXPECT_EQ(DumpOf(bytes), DumpHeading(bytes.data(), "2(Hex)\t2(Dec)") + "0\tA\t41\n"
                                                                           "1\t\xC8\tffffffc8\n");
}

TEST(DumpMemoryTest, SignExtendsHighBytesAndKeepsLinesWholeAroundNul)
{
    // The NUL byte prints no character between its tabs. 0x0A writes a real newline inside its own
    // line. 0x7F stays 7f, while 0x80 and 0xFF are sign-extended.
    const std::string bytes("\x00\x7F\x80\xFF\x0A", 5);
    EXPECT_EQ(DumpOf(bytes), DumpHeading(bytes.data(), "5(Hex)\t5(Dec)") + "0\t\t0\n"
                                                                           "1\t\x7F\t7f\n"
                                                                           "2\t\x80\tffffff80\n"
                                                                           "3\t\xFF\tffffffff\n"
                                                                           "4\t\n\ta\n");
}

TEST(DumpMemoryTest, LengthIsShownInHexAndDecimal)
{
    const std::string bytes(26, 'z');
    const std::string dump = DumpOf(bytes);
    // An rfind at position 0 returning 0 means the dump begins with the heading: 26 becomes 1a in
    // hex, and the last line shows index 25 with 'z' = 0x7a.
    EXPECT_EQ(dump.rfind(DumpHeading(bytes.data(), "1a(Hex)\t26(Dec)"), 0), 0u);
    EXPECT_NE(dump.find("\n25\tz\t7a\n"), std::string::npos);
}

TEST(DumpMemoryTest, NothingToDumpGivesTheHeadingOnly)
{
    CaptureStdout();
    // A null pointer with length 4 still prints the heading but no byte lines, so nothing is read
    // through it.
    CLog::DumpMemory(nullptr, 4);
    EXPECT_EQ(GetCapturedStdout(), DumpHeading(nullptr, "4(Hex)\t4(Dec)"));
}

TEST(GetErrorInfoTest, MapsReplyCodesToTheirTexts)
{
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {800, "Functional"}, {801, "Error"},       {802, "Access Denied"},
        {803, "Not found"},  {804, "Abort"},       {805, "Invalid argument"},
        {806, "Time Out"},   {0, "Functional"},    {799, "Functional"},
        {807, "Functional"}, {-801, "Functional"},
    };
    // Codes 800 to 806 each have their own text. Every other code, including 0, 799, 807 and -801,
    // gives the same "Functional" text as 800.
    for (const auto& c : cases)
        EXPECT_STREQ(GetErrorInfo(c.code), c.text) << c.code;
}

TEST(RunProtectedTest, EscapingExceptionsEndTheAgentWithFailure)
{
    const struct
    {
        const char* name;
        void (*body)();
        int status;
        const char* out;
    } cases[] = {
        {"library exception", [] { throw CException("Listen error"); }, 1, ""},
        {"other exception", [] { throw std::runtime_error("x"); }, 1, "catch all ... in main()\n"},
        {"plain value", [] { throw 7; }, 1, "catch all ... in main()\n"},
        {"no exception", [] {}, 0, ""},
    };
    for (const auto& c : cases)
    {
        CaptureStdout();
        EXPECT_EQ(RunProtected(c.body), c.status) << c.name;
        EXPECT_EQ(GetCapturedStdout(), c.out) << c.name;
    }
}

// Death tests compare standard error, so the child sends its standard
// output there.
void JoinOutputs()
{
    // Makes descriptor 1 refer to standard error, so that text the code prints to standard output
    // is matched by the death test's pattern.
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

TEST(TerminatorDeathTest, ReportsAndAborts)
{
    // std::terminate runs the agent's installed handler, which prints its line and then aborts.
    // The parentheses in the pattern are escaped because it is a regular expression.
    EXPECT_EXIT(
        {
            JoinOutputs();
            std::terminate();
        },
        testing::KilledBySignal(SIGABRT), "call our terminator\\(\\)\n");
}

// The name is set in a UTS namespace of the death test's child, so the
// machine's own name is never touched.
void ShowHostNameAs(const std::string& name)
{
    // A private UTS namespace lets sethostname change only the child's name. Exit code 2 marks a
    // setup failure, as distinct from the expected 0.
    if (unshare(CLONE_NEWUTS) != 0 || sethostname(name.data(), name.size()) != 0)
        _exit(2);
    // The brackets fence in the name, so the pattern matches its exact length.
    fprintf(stderr, "[%s]", CAgentDoc::ReadHostName().GetBuffer());
    _exit(0);
}

TEST(HostNameDeathTest, LongNamesAreCutTo31Characters)
{
    // Names of 31 characters or fewer are shown whole; 32, 40 and 64 are all cut to 31 h's.
    for (size_t length : {1, 30, 31, 32, 40, 64})
    {
        const std::string name(length, 'h');
        const std::string shown = "\\[" + std::string(std::min<size_t>(length, 31), 'h') + "\\]";
        EXPECT_EXIT(ShowHostNameAs(name), testing::ExitedWithCode(0), shown) << length;
    }
}
} // namespace
