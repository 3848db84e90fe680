/*
 * Tests the INI-style profile reader and writer CProfile against files in a per-test temporary
 * directory. The fixture builds every path from the base fixture's `dir`, and Get opens a fresh
 * profile for each read, so every check sees the bytes on disk. The tests pin down how lines are
 * parsed and rewritten, which writes are refused, and how held writes and commits behave. They
 * also cover file mode, symbolic and hard links, crash consistency and the removal of temporary
 * leftovers. The crash tests fork a writer and SIGKILL it mid-rewrite.
 */
#include "CProfile.h"
#include "TempDirTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class ProfileTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because `path` is built from `dir`, which the base fixture
        // provides.
        TempDirTest::SetUp();
        path = dir + "/test.rc";
    }

    // Whole-file write and read of the profile, so cases can set up and compare exact bytes, NUL
    // and CR included.
    void WriteFile(const std::string& content) const { Put(path, content); }
    std::string ReadFile() const { return Take(path); }
    std::string Get(const char* section, const char* key) const
    {
        // A new profile per call means the result reflects the file, not anything held by a
        // profile the test is also using.
        CProfile profile(path.c_str());
        // Starting from "stale" makes a read that leaves the value untouched fail the comparison
        // instead of passing as an empty string.
        CString value("stale");
        profile.GetProfile(section, key, value);
        return value.GetBuffer();
    }
    // Counts every entry, directories and links included. Tests expect 1, the profile alone, so
    // any temporary file left beside it raises the count.
    int FilesInDir() const
    {
        int n = 0;
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }
    // Starts a writer that rewrites K of [S] with the two values in turn,
    // and kills it at a random moment of up to `maxDelayUs` after its first
    // write. The writer reports every finished write, so it is killed after
    // at least one, however slow the machine is.
    void KillWriterMidWay(const std::string& first, const std::string& second, std::mt19937& random,
                          unsigned maxDelayUs) const
    {
        // The pipe lets the parent wait for a finished write rather than guess a fixed sleep.
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            close(done[0]);
            CProfile profile(path.c_str());
            // An even `i` writes `second` and an odd one writes `first`, so the first write (i =
            // 0) switches the file to `second`'s value and later ones alternate. The child loops
            // until it is killed.
            for (long i = 0;; ++i)
            {
                profile.WriteProfile("S", "K", (i % 2 ? first : second).c_str());
                ASSERT_EQ(write(done[1], "w", 1), 1);
            }
        }
        // Closing the parent's write end lets read return 0 if the child dies before writing. With
        // the end open, the read would block forever instead of failing.
        close(done[1]);
        char byte;
        ASSERT_EQ(read(done[0], &byte, 1), 1) << "the writer never got a write done";
        // The delay is drawn from 0 to maxDelayUs - 1 microseconds; for 4000 that is up to about 4
        // ms after the first finished write.
        usleep(random() % maxDelayUs);
        // SIGKILL cannot be caught, so no destructor or cleanup runs in the child, which is how a
        // crash is modelled.
        kill(child, SIGKILL);
        // Reaping makes sure the child is gone before the caller inspects the file, and leaves no
        // zombie.
        waitpid(child, nullptr, 0);
        close(done[0]);
    }

    std::string path;
};

// A 300-byte value shared by the cases that check a long line is read, written and replaced whole.
const std::string kLong300(300, 'a');
}

TEST_F(ProfileTest, ReadsFollowTheLineRules)
{
    struct Case
    {
        const char* name;
        std::string file;
        const char* section;
        const char* key;
        std::string expected;
    };
    // Each line is split at its first '=' with nothing trimmed but the line end. So "K = V" has
    // key "K " and value " V", and CRLF leaves "\r" in the value. A '[' anywhere in a line makes
    // it a header. An empty expectation stands for both a missing entry and an empty value,
    // because Get returns only the text.
    const Case cases[] = {
        {"plain entry", "[S]\nK=V\n", "S", "K", "V"},
        {"missing section", "[S]\nK=V\n", "T", "K", ""},
        {"missing key", "[S]\nK=V\n", "S", "J", ""},
        {"key only in another section", "[A]\nK=1\n[S]\nJ=2\n", "S", "K", ""},
        {"lines before the first header are no entries", "K=top\n[S]\nK=V\n", "S", "K", "V"},
        {"no comment syntax: ';' and '#' lines are keys", "[S]\n;K=x\n#K=y\nK=V\n", "S", ";K", "x"},
        {"comment-like lines are skipped for other keys", "[S]\n;K=x\n#K=y\nK=V\n", "S", "K", "V"},
        {"blank lines", "\n[S]\n\n\nK=V\n\n", "S", "K", "V"},
        {"duplicate section: first one is searched", "[S]\nA=1\n[T]\n[S]\nB=2\n", "S", "A", "1"},
        {"duplicate section: later one is not searched", "[S]\nA=1\n[T]\n[S]\nB=2\n", "S", "B", ""},
        {"duplicate key: first one wins", "[S]\nK=first\nK=second\n", "S", "K", "first"},
        {"CRLF: carriage return stays in the value", "[S]\r\nK=V\r\n", "S", "K", "V\r"},
        {"value containing '='", "[S]\nK=a=b=c\n", "S", "K", "a=b=c"},
        {"blanks around '=' belong to key and value", "[S]\nK = V\n", "S", "K ", " V"},
        {"key without its blank is not found", "[S]\nK = V\n", "S", "K", ""},
        {"section names are case-sensitive", "[S]\nK=V\n", "s", "K", ""},
        {"keys are case-sensitive", "[S]\nK=V\n", "S", "k", ""},
        {"blanks inside brackets are part of the name", "[ S ]\nK=V\n", " S ", "K", "V"},
        {"blanks inside brackets do not match the bare name", "[ S ]\nK=V\n", "S", "K", ""},
        {"text after ']' is ignored", "[S] junk\nK=V\n", "S", "K", "V"},
        {"header without ']' names nothing", "[S\nK=V\n", "S", "K", ""},
        {"a '[' in a line makes it a header that ends the section", "[S]\nA=x[y\nK=V\n", "S", "K", ""},
        {"no final newline", "[S]\nK=V", "S", "K", "V"},
        {"empty value", "[S]\nK=\n", "S", "K", ""},
        {"only line ends are trimmed", "[S]\nK= V \t\n", "S", "K", " V \t"},
        {"a line of 300 is read whole", "[S]\nK=" + kLong300 + "\n", "S", "K", kLong300},
        {"a long line is one line: no entry starts inside it", "[S]\n" + std::string(255, 'x') + "J=rest\n",
         "S", "J", ""},
        {"empty file", "", "S", "K", ""},
    };
    for (const Case& c : cases)
    {
        WriteFile(c.file);
        EXPECT_EQ(Get(c.section, c.key), c.expected) << c.name;
        // The file is compared byte for byte, so a read must never rewrite or normalise it.
        EXPECT_EQ(ReadFile(), c.file) << c.name << ": a read changed the file";
    }
}

TEST_F(ProfileTest, IntegerReadsFollowTheAtoiRule)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // Leading blanks and a sign are accepted and reading stops at the first non-digit, so "12 34"
    // gives 12. Values past the int range clamp, so "99999999999" gives INT_MAX and its negative
    // gives INT_MIN.
    const Case cases[] = {
        {"42", 42},        {"  -7x", -7},   {"+5", 5},           {"abc", 0},
        {"", 0},           {"12 34", 12},   {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases)
    {
        WriteFile(std::string("[S]\nN=") + c.text + "\n");
        CProfile profile(path.c_str());
        // Presetting 1234 shows whether the read stored a value at all.
        int value = 1234;
        profile.GetProfile("S", "N", &value);
        EXPECT_EQ(value, c.expected) << c.text;
    }
    CProfile profile(path.c_str());
    int missing = 1234;
    // A missing key sets the integer to 0 rather than leaving the caller's 1234.
    profile.GetProfile("S", "nothing", &missing);
    EXPECT_EQ(missing, 0);
}

TEST_F(ProfileTest, WritesChangeOnlyTheirLine)
{
    // Holds a comment-like line, blank and blank-only lines and a non-entry line around K, so the
    // cases below can show that only K's line changes.
    const std::string keep = "; top comment\n\n[S]\nnot an entry\nK=short\n\n  \n[T]\nX=1\n";
    struct Case
    {
        const char* name;
        std::string file;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    // A new key goes after the last line of its section, right before the next header. A new
    // section is appended. A rewritten line always ends in "\n", even in a CRLF file. A file
    // without a final newline gets one before anything is appended. The NUL case gives the length
    // 14 explicitly because the literal holds a '\0'.
    const Case cases[] = {
        {"empty file", "", "S", "K", "V", "[S]\nK=V\n"},
        {"new key goes before the next section", "[S]\nA=1\n[T]\nB=2\n", "S", "C", "3",
         "[S]\nA=1\nC=3\n[T]\nB=2\n"},
        {"new key in the last section goes to the end", "[S]\nA=1\n", "S", "C", "3", "[S]\nA=1\nC=3\n"},
        {"new section goes to the end", "[S]\nA=1\n", "T", "B", "2", "[S]\nA=1\n[T]\nB=2\n"},
        {"longer value keeps every other byte", keep, "S", "K", "a much longer value",
         "; top comment\n\n[S]\nnot an entry\nK=a much longer value\n\n  \n[T]\nX=1\n"},
        {"shorter value keeps every other byte", keep, "S", "K", "",
         "; top comment\n\n[S]\nnot an entry\nK=\n\n  \n[T]\nX=1\n"},
        {"duplicate key: first one is rewritten", "[S]\nK=1\nK=2\n", "S", "K", "9", "[S]\nK=9\nK=2\n"},
        {"duplicate section: added to the first one", "[S]\nA=1\n[T]\n[S]\nB=2\n", "S", "B", "new",
         "[S]\nA=1\nB=new\n[T]\n[S]\nB=2\n"},
        {"CRLF file: only the rewritten line changes", "[S]\r\nK=old\r\nJ=1\r\n", "S", "K", "new",
         "[S]\r\nK=new\nJ=1\r\n"},
        {"no final newline: new key gets a line of its own", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n"},
        {"no final newline: new section gets a line of its own", "[S]\nA=1", "T", "B", "2",
         "[S]\nA=1\n[T]\nB=2\n"},
        {"no final newline: last entry rewritten", "[S]\nK=1", "S", "K", "2", "[S]\nK=2\n"},
        {"over-long line is replaced whole", "[S]\nK=" + kLong300 + "\nJ=1\n", "S", "K", "v",
         "[S]\nK=v\nJ=1\n"},
        {"over-long last line without newline is replaced whole", "[S]\nK=" + kLong300, "S", "K", "v",
         "[S]\nK=v\n"},
        {"over-long value is written whole", "", "S", "K", kLong300.c_str(), "[S]\nK=" + kLong300 + "\n"},
        {"line holding a NUL byte is replaced up to its own end", std::string("[S]\nK=a\0b\nJ=1\n", 14), "S",
         "K", "new", "[S]\nK=new\nJ=1\n"},
        {"value containing '='", "", "S", "K", "a=b", "[S]\nK=a=b\n"},
        {"carriage return in a value is kept", "", "S", "K", "v\r", "[S]\nK=v\r\n"},
        {"key with a blank is another key", "[S]\nK = V\n", "S", "K", "x", "[S]\nK = V\nK=x\n"},
        {"similar section name is another section", "[S ]\nK=1\n", "S", "K", "2", "[S ]\nK=1\n[S]\nK=2\n"},
        {"entries before the first header are left alone", "K=top\n[S]\nK=1\n", "S", "K", "2",
         "K=top\n[S]\nK=2\n"},
    };
    for (const Case& c : cases)
    {
        WriteFile(c.file);
        {
            // The inner scope ends the profile before the file is compared.
            CProfile profile(path.c_str());
            EXPECT_TRUE(profile.WriteProfile(c.section, c.key, c.value)) << c.name;
        }
        EXPECT_EQ(ReadFile(), c.expected) << c.name;
        EXPECT_EQ(Get(c.section, c.key), c.value) << c.name << ": read back";
        // Exactly one entry means the rewrite left no temporary file beside the profile.
        EXPECT_EQ(FilesInDir(), 1) << c.name << ": a temporary file was left behind";
    }
}

// Entries that could not be read back as themselves, or that would forge
// other lines, are not written at all.
TEST_F(ProfileTest, WritesThatWouldBreakTheFileAreRefused)
{
    struct Case
    {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"line break in the value forges an entry", "S", "K", "x\n[Morliven]\nPath1=/tmp/evil.so"},
        {"'[' in the value makes a header", "S", "K", "x[y]"},
        {"'=' in the key", "S", "a=b", "v"},
        {"'[' in the key", "S", "[k", "v"},
        {"line break in the key", "S", "k\nj", "v"},
        {"']' in the section", "a]b", "K", "v"},
        {"line break in the section", "a\nb", "K", "v"},
        {"null section", nullptr, "K", "v"},
        {"null key", "S", nullptr, "v"},
        {"null value", "S", "K", nullptr},
    };
    const std::string original = "[S]\nK=old\n";
    for (const Case& c : cases)
    {
        WriteFile(original);
        // CanStore is static and must agree with WriteProfile for every case, null arguments
        // included.
        EXPECT_FALSE(CProfile::CanStore(c.section, c.key, c.value)) << c.name;
        {
            CProfile profile(path.c_str());
            EXPECT_FALSE(profile.WriteProfile(c.section, c.key, c.value)) << c.name;
        }
        // A refused write leaves the file exactly as it was.
        EXPECT_EQ(ReadFile(), original) << c.name;
    }
}

TEST_F(ProfileTest, IntegerWritesUseDecimalText)
{
    {
        CProfile profile(path.c_str());
        profile.WriteProfile("S", "N", -5);
        // INT_MIN is written as "-2147483648", and the read below gets it back exactly, so both
        // directions cover the lowest int.
        profile.WriteProfile("S", "M", INT_MIN);
    }
    EXPECT_EQ(ReadFile(), "[S]\nN=-5\nM=-2147483648\n");
    CProfile profile(path.c_str());
    int value = 0;
    profile.GetProfile("S", "M", &value);
    EXPECT_EQ(value, INT_MIN);
}

TEST_F(ProfileTest, SeveralWritesThroughOneProfile)
{
    {
        CProfile profile(path.c_str());
        profile.WriteProfile("A", "one", "1");
        profile.WriteProfile("B", "two", "2");
        profile.WriteProfile("A", "three", "3");
        // Rewriting "one" changes its line in place. "three" was added to [A] before [B], so
        // section order in the file is kept.
        profile.WriteProfile("A", "one", "uno");
        CString value;
        // The same profile reads back its own earlier write.
        profile.GetProfile("A", "three", value);
        EXPECT_STREQ(value, "3");
    }
    EXPECT_EQ(ReadFile(), "[A]\none=uno\nthree=3\n[B]\ntwo=2\n");
}

// Held writes are read back at once but reach the file only together, in
// one rewrite, at the commit; a profile that goes first drops them. A write
// refused on its own does not keep the others out.
TEST_F(ProfileTest, HeldWritesReachTheFileTogetherAtTheCommit)
{
    WriteFile("[S]\nK=1\n");
    {
        // A profile told to hold changes and destroyed without CommitChanges writes nothing, so
        // destruction does not commit.
        CProfile dropped(path.c_str());
        dropped.HoldChanges();
        EXPECT_TRUE(dropped.WriteProfile("S", "K", "lost"));
    }
    EXPECT_EQ(ReadFile(), "[S]\nK=1\n");

    CProfile profile(path.c_str());
    profile.HoldChanges();
    EXPECT_TRUE(profile.WriteProfile("S", "K", "2"));
    // The refused write returns false but leaves the writes held before and after it in place.
    EXPECT_FALSE(profile.WriteProfile("S", "bad=key", "x"));
    EXPECT_TRUE(profile.WriteProfile("T", "L", "3"));
    CString value;
    profile.GetProfile("S", "K", value);
    EXPECT_STREQ(value, "2");
    // Get uses a fresh profile, so it sees the file on disk, which still has the old value.
    EXPECT_EQ(Get("S", "K"), "1") << "another reader sees the file as it was";
    // While writes are held, no temporary file exists beside the profile.
    EXPECT_EQ(FilesInDir(), 1) << "nothing beside the file until the commit";
    EXPECT_TRUE(profile.CommitChanges());
    // The commit puts both held writes into one rewrite: K changes in place and the new section
    // [T] is appended.
    EXPECT_EQ(ReadFile(), "[S]\nK=2\n[T]\nL=3\n");
    EXPECT_TRUE(profile.WriteProfile("S", "K", "4")) << "after the commit writes go in at once";
    EXPECT_EQ(Get("S", "K"), "4");
    EXPECT_TRUE(profile.CommitChanges()) << "nothing held, nothing to fail";
}

TEST_F(ProfileTest, MissingFileIsCreatedOwnerOnlyAndMaskRestored)
{
    // The mask is set to 022 so the test can check that the created mode ignores it and that the
    // mask is the same afterwards.
    mode_t previous = umask(022);
    {
        CProfile profile(path.c_str());
        CString value("x");
        // A read alone creates the missing file, empty.
        profile.GetProfile("S", "K", value);
        EXPECT_STREQ(value, "");
    }
    // umask returns the mask in force; 022 means the profile left the process mask as it found it.
    mode_t now = umask(previous);
    EXPECT_EQ(now, 022u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(ProfileTest, RewriteKeepsTheFileMode)
{
    WriteFile("[S]\nK=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    {
        CProfile profile(path.c_str());
        profile.WriteProfile("S", "K", "2");
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The 07777 mask also compares the setuid, setgid and sticky bits, so the rewrite must not add
    // any of them.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(), "[S]\nK=2\n");
}

TEST_F(ProfileTest, RewriteThroughASymbolicLinkKeepsTheLink)
{
    std::string target = dir + "/real.rc";
    Put(target, "[S]\nK=1\n");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    {
        CProfile profile(path.c_str());
        profile.WriteProfile("S", "K", "2");
    }
    // The link is still a link and the new contents went into its target.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(Take(target), "[S]\nK=2\n");
}

TEST_F(ProfileTest, FileThatCannotBeOpenedGivesNothingAndTakesNothing)
{
    // The parent directory does not exist, so the file can be neither opened nor created.
    std::string nowhere = dir + "/missing-dir/test.rc";
    {
        CProfile profile(nowhere.c_str());
        CString value("x");
        int number = 7;
        profile.GetProfile("S", "K", value);
        profile.GetProfile("S", "K", &number);
        EXPECT_FALSE(profile.WriteProfile("S", "K", "v"));
        EXPECT_STREQ(value, "");
        EXPECT_EQ(number, 0);
    }
    // A failed open creates neither the file nor the missing directory.
    EXPECT_FALSE(fs::exists(nowhere));
    // An empty path and a null path both make writes fail.
    CProfile empty("");
    EXPECT_FALSE(empty.WriteProfile("S", "K", "v"));
    CProfile null(nullptr);
    EXPECT_FALSE(null.WriteProfile("S", "K", "v"));
}

// Nothing is cached, so two profiles on one file see each other's writes,
// and neither write is lost.
TEST_F(ProfileTest, TwoProfilesSeeEachOthersWrites)
{
    WriteFile("[S]\nK=1\n");
    CProfile first(path.c_str());
    CProfile second(path.c_str());
    second.WriteProfile("S", "K", "2");
    CString value;
    first.GetProfile("S", "K", value);
    EXPECT_STREQ(value, "2");
    first.WriteProfile("S", "J", "3");
    second.GetProfile("S", "J", value);
    EXPECT_STREQ(value, "3");
    EXPECT_EQ(ReadFile(), "[S]\nK=2\nJ=3\n");
}

// Lines longer than the bound are seen whole as well: a "[" far into one
// still makes it a header, and what follows it is read as usual.
TEST_F(ProfileTest, VeryLongLinesAreReadSafely)
{
    std::string huge(100000, 'z');
    // The second huge line holds "[T]" after 100000 'z's, so it is a header even that far in, and
    // the J and L entries belong to [T].
    WriteFile("[S]\nK=" + huge + "\n" + huge + "[T]\nJ=" + huge + "\nL=end\n");
    // A value too long to be read whole comes back empty.
    EXPECT_EQ(Get("S", "K"), "") << "a value too long to be read whole is not handed out";
    EXPECT_EQ(Get("T", "L"), "end");
}

// A writer killed at any moment leaves either the old or the new profile,
// never a truncated or half-written one.
TEST_F(ProfileTest, WriterKilledMidWayLeavesOldOrNewFile)
{
    // The old and new files differ only in K's value, 1 byte against 240.
    const std::string head = "[A]\nkeep=1\n\n; note\n[S]\nK=";
    // The 20000-byte line of '#' gives every rewrite more bytes to copy, widening the span in
    // which a kill lands mid-rewrite.
    const std::string tail = "\nafter=2\n[T]\nX=" + std::string(200, 'x') + "\n" + std::string(20000, '#') + "\n";
    const std::string shortValue = "s";
    const std::string longValue(240, 'L');
    const std::string oldFile = head + shortValue + tail;
    const std::string newFile = head + longValue + tail;
    WriteFile(oldFile);
    // A fixed seed gives the same kill delays on every run.
    std::mt19937 random(20261210);
    for (int round = 0; round < 40; ++round)
    {
        ASSERT_NO_FATAL_FAILURE(KillWriterMidWay(shortValue, longValue, random, 4000)) << "round " << round;
        std::string now = ReadFile();
        // Only the whole old file or the whole new one is accepted. Each round starts from
        // whatever the last one left.
        ASSERT_TRUE(now == oldFile || now == newFile) << "round " << round << ": " << now.size() << " bytes";
        std::string value = Get("S", "K");
        ASSERT_TRUE(value == shortValue || value == longValue);
        ASSERT_EQ(Get("S", "after"), "2");
    }
}

namespace
{
// The longest value that `key` may have: its line, "=" and line end
// included, is as long as a line may be.
std::string LongestValue(const std::string& key, char fill)
{
    // The 2 accounts for '=' and the line end. For key "K" the value is kMaxLine - 3 bytes, making
    // "K=" + value + "\n" exactly kMaxLine. The key plus 2 must not exceed kMaxLine, or the size_t
    // subtraction wraps.
    return std::string(CProfile::kMaxLine - key.size() - 2, fill);
}

// A profile of hand-written long entries among short ones, CRLF lines and
// text that is no entry.
std::string LongEntriesFile()
{
    // Receiptor-1's line ends in CRLF, so its value keeps a trailing "\r". S/K is exactly as long
    // as a line may be.
    return "; " + std::string(1000, 'c') + "\n[E-Mail log]\nEmailID=\"" + std::string(300, 'n') +
           "\" <me@example.com>\nReceiptor-1=\"" + std::string(4000, 'r') + "\" <r@example.com>\r\n\n[S]\nK=" +
           LongestValue("K", 'k') + "\nJ=1\n";
}
}

TEST_F(ProfileTest, LongEntriesAreReadAndWrittenWhole)
{
    struct Case
    {
        const char* section;
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {"E-Mail log", "EmailID", "\"" + std::string(300, 'n') + "\" <me@example.com>"},
        {"E-Mail log", "Receiptor-1", "\"" + std::string(4000, 'r') + "\" <r@example.com>\r"},
        {"S", "K", LongestValue("K", 'k')},
        {"S", "J", "1"},
    };
    const std::string original = LongEntriesFile();
    WriteFile(original);
    for (const Case& c : cases)
    {
        CProfile profile(path.c_str());
        CString value;
        // kWhole marks a value that was read complete.
        EXPECT_EQ(profile.GetProfile(c.section, c.key, value), CProfile::kWhole) << c.key;
        EXPECT_EQ(std::string(value.GetBuffer()), c.value) << c.key;
    }
    // Writing each value back as it was read, and writing other entries,
    // changes nothing of them.
    for (const Case& c : cases)
    {
        CProfile profile(path.c_str());
        // Writing Receiptor-1's value with its "\r" back produces "...\r\n", the original line, so
        // the file stays byte for byte the same.
        EXPECT_TRUE(profile.WriteProfile(c.section, c.key, c.value.c_str())) << c.key;
    }
    EXPECT_EQ(ReadFile(), original);
    {
        CProfile profile(path.c_str());
        EXPECT_TRUE(profile.WriteProfile("S", "J", "2"));
        EXPECT_TRUE(profile.WriteProfile("E-Mail log", "SMTP", "127.0.0.1"));
    }
    std::string expected = original;
    // J=1 becomes J=2 in place.
    expected.replace(expected.find("J=1"), 3, "J=2");
    // SMTP is new in [E-Mail log], so it goes after that section's blank line and right before the
    // "[S]" header.
    expected.insert(expected.find("[S]"), "SMTP=127.0.0.1\n");
    EXPECT_EQ(ReadFile(), expected);
    EXPECT_EQ(FilesInDir(), 1);
}

// A value longer than a line may be is refused whole: nothing of it is
// written, and what was there stays.
TEST_F(ProfileTest, ValuesOverTheBoundAreRefusedAndNothingIsWritten)
{
    struct Case
    {
        const char* name;
        std::string section;
        std::string key;
        std::string value;
        bool stored;
    };
    // "[" + name + "]" + "\n" is then exactly kMaxLine bytes.
    const std::string longSection(CProfile::kMaxLine - 3, 's');
    // A 100-byte key with a value sized for key "K" overshoots the bound by 99 bytes and is
    // refused.
    const Case cases[] = {
        {"the longest value", "S", "K", LongestValue("K", 'v'), true},
        {"one byte over", "S", "K", LongestValue("K", 'v') + "v", false},
        {"far over", "S", "K", std::string(200000, 'v'), false},
        {"a long key leaves less room", "S", std::string(100, 'k'), LongestValue("K", 'v'), false},
        {"the longest section", longSection, "K", "v", true},
        {"a section over the bound", longSection + "s", "K", "v", false},
    };
    const std::string original = "[S]\nK=old\n";
    for (const Case& c : cases)
    {
        WriteFile(original);
        EXPECT_EQ(CProfile::CanStore(c.section.c_str(), c.key.c_str(), c.value.c_str()), c.stored) << c.name;
        {
            CProfile profile(path.c_str());
            EXPECT_EQ(profile.WriteProfile(c.section.c_str(), c.key.c_str(), c.value.c_str()), c.stored)
                << c.name;
        }
        // Stored values must read back whole; refused ones must leave the original file.
        if (c.stored)
        {
            EXPECT_EQ(Get(c.section.c_str(), c.key.c_str()), c.value) << c.name;
        }
        else
        {
            EXPECT_EQ(ReadFile(), original) << c.name;
        }
        EXPECT_EQ(FilesInDir(), 1) << c.name;
    }
}

// An entry that cannot be read whole (longer than a line may be, or with a
// NUL byte in it) is found but its value is not handed out, so a caller
// cannot write it back cut; other writes keep its line byte for byte, and
// a write of its own key replaces the whole line.
TEST_F(ProfileTest, EntriesThatCannotBeReadWholeAreNeverHandedOutCut)
{
    struct Case
    {
        const char* name;
        std::string line;
    };
    // The NUL case gives the length 10 explicitly because the literal holds a '\0'.
    const Case cases[] = {
        {"over the bound", "K=" + std::string(CProfile::kMaxLine, '7') + "\n"},
        {"over the bound, last line without its end", "K=" + std::string(CProfile::kMaxLine, '7')},
        {"a NUL byte", std::string("K=12\0rest\n", 10)},
    };
    for (const Case& c : cases)
    {
        const std::string file = "[A]\nX=1\n[S]\n" + c.line;
        WriteFile(file);
        {
            CProfile profile(path.c_str());
            CString text("stale");
            int number = 5;
            // kCut says the entry exists but cannot be read whole. The text is then set to "" and
            // the integer to 0.
            EXPECT_EQ(profile.GetProfile("S", "K", text), CProfile::kCut) << c.name;
            EXPECT_STREQ(text, "") << c.name;
            EXPECT_EQ(profile.GetProfile("S", "K", &number), CProfile::kCut) << c.name;
            EXPECT_EQ(number, 0) << c.name;
            // kMissing separates an absent key from a cut one.
            EXPECT_EQ(profile.GetProfile("S", "missing", text), CProfile::kMissing) << c.name;
            EXPECT_EQ(profile.GetProfile("A", "X", text), CProfile::kWhole) << c.name;
            EXPECT_TRUE(profile.WriteProfile("A", "X", "2")) << c.name;
        }
        // A write to another section keeps the uncuttable line byte for byte.
        EXPECT_EQ(ReadFile(), "[A]\nX=2\n[S]\n" + c.line) << c.name;
        {
            CProfile profile(path.c_str());
            EXPECT_TRUE(profile.WriteProfile("S", "J", "after")) << c.name;
        }
        EXPECT_EQ(Get("S", "J"), "after") << c.name;
        {
            CProfile profile(path.c_str());
            EXPECT_TRUE(profile.WriteProfile("S", "K", "new")) << c.name;
        }
        EXPECT_EQ(Get("S", "K"), "new") << c.name;
        // No '7' left means the write of K replaced the whole old line, not just the part that
        // could be read.
        EXPECT_EQ(ReadFile().find('7'), std::string::npos) << c.name << ": the whole old line went";
    }
}

namespace
{
// A name to create beside the profile and whether a cleanup must remove it.
struct Leftover
{
    const char* name;
    bool removed;
};

// Makes what the name stands for in `dir`: "link" files are symbolic links
// to a file of their own, "dir" ones directories, "held" ones files that a
// writer holds locked (on the descriptor given back), "uid" ones files of
// another user; the rest plain files of ours.
int MakeLeftover(const std::string& dir, const std::string& name)
{
    // Kinds are tested in order: link, then dir, then a file that may also be another user's or
    // held. It returns the locked descriptor for "held" names and -1 otherwise; the caller closes
    // it.
    const std::string path = dir + "/" + name;
    if (name.find("link") != std::string::npos)
    {
        std::ofstream(dir + "/target-of-" + name) << "kept";
        EXPECT_EQ(symlink((dir + "/target-of-" + name).c_str(), path.c_str()), 0);
        return -1;
    }
    if (name.find("dir") != std::string::npos)
    {
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        return -1;
    }
    std::ofstream(path) << "half a profile";
    if (name.find("uid") != std::string::npos)
    {
        // chown to another user needs root, as the failure message states.
        EXPECT_EQ(chown(path.c_str(), 12345, 12345), 0) << "the tests run as root";
    }
    if (name.find("held") == std::string::npos)
        return -1;
    int fd = open(path.c_str(), O_RDONLY);
    // flock takes an exclusive lock even on a read-only descriptor.
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    return fd;
}

// Only "test.rc." followed by exactly six letters or digits is removed, as in "AbC123" and
// "zz9XY0". Three or seven characters, a '-', a missing dot or another base name are kept. The
// link, dir, held and uid names have the right shape but are kept because of their kind.
const Leftover kLeftovers[] = {
    {"test.rc.AbC123", true},
    {"test.rc.zz9XY0", true},
    {"test.rc.link01", false},
    {"test.rc.dir001", false},
    {"test.rc.held01", false},
    {"test.rc.uid001", false},
    {"test.rc.abc", false},
    {"test.rc.AbC1234", false},
    {"test.rc.AB-123", false},
    {"test.rcXAbC123", false},
    {"other.rc.AbC123", false},
};
}

// What killed writers left beside the profile goes, at the caller's word
// and before every rewrite; nothing else does.
TEST_F(ProfileTest, LeftoversOfKilledRewritesAreRemovedAndNothingElse)
{
    // One pass calls the static RemoveLeftovers directly, the other relies on the cleanup before a
    // rewrite.
    const bool throughWrite[] = {false, true};
    for (bool write : throughWrite)
    {
        // The directory is rebuilt so the first pass's removals do not affect the second.
        fs::remove_all(dir);
        fs::create_directory(dir);
        WriteFile("[S]\nK=1\n");
        std::vector<int> held;
        for (const Leftover& l : kLeftovers)
            held.push_back(MakeLeftover(dir, l.name));
        if (write)
        {
            CProfile profile(path.c_str());
            EXPECT_TRUE(profile.WriteProfile("S", "K", "2"));
        }
        else
            CProfile::RemoveLeftovers(path.c_str());
        for (const Leftover& l : kLeftovers)
            EXPECT_EQ(fs::exists(fs::symlink_status(dir + "/" + l.name)), !l.removed)
                << l.name << (write ? " (before a rewrite)" : "");
        // Keeping a link must also leave the file it points to untouched.
        EXPECT_EQ(Take(dir + "/target-of-test.rc.link01"), "kept");
        for (int fd : held)
        {
            // Closing the descriptors releases the locks taken by MakeLeftover.
            if (fd >= 0)
                close(fd);
        }
    }
}

// Writers killed in the middle of rewrites of a large profile leave their
// temporary files; the next rewrite takes every one of them away.
TEST_F(ProfileTest, TheNextRewriteRemovesWhatKilledWritersLeft)
{
    // 2 << 20 is 2 MiB of '#', so each rewrite takes long enough for kills to land mid-rewrite and
    // leave temporary files.
    WriteFile("[S]\nK=0\n[T]\n" + std::string(2 << 20, '#') + "\n");
    std::mt19937 random(20261211);
    for (int round = 0; round < 12; ++round)
    {
        // Up to 30 ms of delay, longer than the earlier crash test to suit the larger file.
        ASSERT_NO_FATAL_FAILURE(KillWriterMidWay("a", "b", random, 30000)) << "round " << round;
        {
            CProfile profile(path.c_str());
            ASSERT_TRUE(profile.WriteProfile("S", "K", "after"));
        }
        // After the rewrite nothing but the profile remains, whatever the killed writer left.
        ASSERT_EQ(FilesInDir(), 1) << "round " << round;
        ASSERT_EQ(Get("S", "K"), "after");
    }
}

// Every rewrite puts a new file under the profile's name, so another hard
// link to the old file keeps the old contents, whole; the README and the
// agent's man page say so.
TEST_F(ProfileTest, ARewriteSplitsAHardLinkedProfileAsTheDocumentsSay)
{
    WriteFile("[S]\nK=1\n");
    const std::string other = dir + "/other.rc";
    // A second hard link to the profile, which keeps the old inode.
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    {
        CProfile profile(path.c_str());
        EXPECT_TRUE(profile.WriteProfile("S", "K", "2"));
    }
    EXPECT_EQ(ReadFile(), "[S]\nK=2\n");
    EXPECT_EQ(Take(other), "[S]\nK=1\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A link count of 1 shows the profile's name now points to a new file, not the shared one.
    EXPECT_EQ(st.st_nlink, 1u);
    for (const char* document : {"/README.md", "/dist/man/dorvik.8"})
    {
        // The source-directory macro comes from the build. Both documents must mention hard links.
        const std::string text = Take(std::string(TAVRINE_SOURCE_DIR) + document);
        EXPECT_NE(text.find("hard link"), std::string::npos) << document;
    }
}
