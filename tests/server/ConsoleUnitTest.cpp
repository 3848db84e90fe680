// The console's parts that need no agent: which request paths name a page,
// the sentences for the agent's codes, the push channel's bounded queues
// and the sessions' idle time-out.

#include "AgentSentences.h"
#include "ConsoleFiles.h"
#include "SessionStore.h"
#include "StreamHub.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace halsend;

// Builds a temporary tree holding a pages folder, a file outside that folder, and a link inside it
// that points to the outside file; TearDown removes the whole tree.
class ConsoleFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the Xs in place, so the pattern holds the created folder's name
        // afterwards.
        char pattern[] = "/tmp/console-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        mkdir((root + "/pages").c_str(), 0755);
        mkdir((root + "/pages/img").c_str(), 0755);
        for (const char* name : {"/pages/index.html", "/pages/console.js", "/pages/img/logo.svg", "/secret.txt"})
            std::ofstream(root + name) << "x";
        // The link points outside the pages folder; the table expects it refused, so a link cannot
        // be used to serve secret.txt.
        ASSERT_EQ(symlink((root + "/secret.txt").c_str(), (root + "/pages/link.txt").c_str()), 0);
    }
    void TearDown() override { system(("rm -rf " + root).c_str()); }

    std::string root;
};

// Only "/" and plain names of existing regular files inside the folder are served, with "/"
// mapping to index.html. Dot segments, empty segments, directories, hidden names, encoded or NUL
// bytes, backslashes, links, missing files, and relative or empty URLs are all refused.
TEST_F(ConsoleFolder, OnlyPlainNamesInsideTheFolderAreServed)
{
    const struct
    {
        const char* url;
        const char* file;
    } cases[] = {
        {"/", "/pages/index.html"},
        {"/console.js", "/pages/console.js"},
        {"/img/logo.svg", "/pages/img/logo.svg"},
        {"/../secret.txt", nullptr},
        {"/img/../console.js", nullptr},
        {"/./console.js", nullptr},
        {"//console.js", nullptr},
        {"/img/", nullptr},
        {"/img", nullptr},
        {"/.hidden", nullptr},
        {"/console.js%00", nullptr},
        {"/..%2fsecret.txt", nullptr},
        {"/img\\..\\..\\secret.txt", nullptr},
        {"/link.txt", nullptr},
        {"/missing.html", nullptr},
        {"console.js", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        std::string file;
        const bool served = ConsoleFile(root + "/pages", c.url, file);
        EXPECT_EQ(served, c.file != nullptr) << c.url;
        // The path is compared only when the file was served, so a wrong refusal is reported once,
        // by the check above.
        if (c.file && served)
        {
            EXPECT_EQ(file, root + c.file) << c.url;
        }
    }
}

TEST(ConsoleContentTypes, FollowTheExtension)
{
    EXPECT_STREQ(ContentType("/a/index.html"), "text/html; charset=utf-8");
    EXPECT_STREQ(ContentType("/a/console.css"), "text/css; charset=utf-8");
    EXPECT_STREQ(ContentType("/a/console.js"), "text/javascript; charset=utf-8");
    EXPECT_STREQ(ContentType("/a/logo.svg"), "image/svg+xml");
    // A name without a known extension falls back to the generic binary type.
    EXPECT_STREQ(ContentType("/a/notes"), "application/octet-stream");
}

TEST(CodeSentences, EveryAgentCodeHasItsOwnSentence)
{
    std::set<std::string> seen;
    // Codes 801 to 806 must each give a non-empty sentence ending in a full stop. insert returns
    // false in second for a sentence already seen, which catches two codes sharing one.
    for (int code = 801; code <= 806; ++code)
    {
        const std::string sentence = CodeSentence(code);
        EXPECT_FALSE(sentence.empty()) << code;
        EXPECT_EQ(sentence.back(), '.') << code;
        EXPECT_TRUE(seen.insert(sentence).second) << code << " says what another code says";
    }
    EXPECT_NE(CodeSentence(802).find("right"), std::string::npos);
    // Codes outside that range, on either side, give an empty string.
    EXPECT_EQ(CodeSentence(799), "");
    EXPECT_EQ(CodeSentence(807), "");
    EXPECT_EQ(CodeSentence(-1), "");
}

// The slow page never takes anything, while the quick page takes at every tenth publish, so its
// queue never holds more than ten items. The slow queue must stay within kMaxQueued at every step,
// and its first take must begin with the resync notice, with the earliest events gone. The quick
// page's final take holding n 1023 fits only when four times kMaxQueued is 1024, making that the
// last event published.
TEST(StreamHubQueues, ASlowPageIsToldToReadAgainInsteadOfGrowing)
{
    StreamHub hub;
    const int slow = hub.Join();
    const int quick = hub.Join();
    ASSERT_GE(slow, 0);
    std::string out;
    for (size_t i = 0; i < StreamHub::kMaxQueued * 4; ++i)
    {
        hub.Publish("tree", "{\"n\":" + std::to_string(i) + "}");
        if (i % 10 == 0)
        {
            out.clear();
            ASSERT_TRUE(hub.Take(quick, out, std::chrono::milliseconds(0)));
        }
        ASSERT_LE(hub.Queued(slow), StreamHub::kMaxQueued);
    }
    out.clear();
    ASSERT_TRUE(hub.Take(slow, out, std::chrono::milliseconds(0)));
    EXPECT_EQ(out.find(StreamHub::kResync), 0u) << out.substr(0, 80);
    EXPECT_EQ(out.find("\"n\":0}"), std::string::npos) << "what it missed is gone";
    out.clear();
    ASSERT_TRUE(hub.Take(quick, out, std::chrono::milliseconds(0)));
    EXPECT_EQ(out.find("resync"), std::string::npos) << "a page that keeps up misses nothing";
    EXPECT_NE(out.find("event: tree\ndata: {\"n\":1023}\n\n"), std::string::npos);
}

TEST(StreamHubQueues, ClosingEndsTheWaitsAndRefusesNewPages)
{
    StreamHub hub;
    const int client = hub.Join();
    // After Leave, Take on that id fails at once, even with no wait.
    hub.Leave(client);
    std::string out;
    EXPECT_FALSE(hub.Take(client, out, std::chrono::milliseconds(0))) << "a page that left";
    const int other = hub.Join();
    // Once the hub is closed, Take on a page that joined before returns false, and Join refuses
    // with -1.
    hub.Close();
    EXPECT_FALSE(hub.Take(other, out, std::chrono::seconds(5)));
    EXPECT_EQ(hub.Join(), -1);
}

TEST(ConsoleSessions, IdleSessionsEndAndUseKeepsThemAlive)
{
    // The store ends sessions idle for 60 seconds. Find counts as use: kept, found at 0 and at 50,
    // is still alive at 100. idle, never found, is dead at 61. Alive only asks and does not extend
    // a session. RunTimers at 61 removes idle and leaves one session, and an empty token finds
    // nothing.
    SessionStore sessions(60);
    const Clock::time_point start = Clock::now();
    const std::string kept = sessions.Create("ann", start);
    const std::string idle = sessions.Create("bob", start);
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_NE(kept, idle);
    ConsoleSession* ann = sessions.Find(kept, start);
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->user, "ann");
    EXPECT_EQ(ann->csrf.size(), 64u);
    EXPECT_NE(ann->csrf, kept) << "the page's token is not the cookie";
    EXPECT_NE(sessions.Find(kept, start + std::chrono::seconds(50)), nullptr);
    EXPECT_TRUE(sessions.Alive(kept, start + std::chrono::seconds(100)));
    EXPECT_FALSE(sessions.Alive(idle, start + std::chrono::seconds(61)));
    EXPECT_TRUE(sessions.Alive(kept, start + std::chrono::seconds(61))) << "Alive is no use";
    sessions.RunTimers(start + std::chrono::seconds(61));
    EXPECT_EQ(sessions.Size(), 1u);
    EXPECT_EQ(sessions.Find(idle, start + std::chrono::seconds(61)), nullptr);
    sessions.Remove(kept);
    EXPECT_EQ(sessions.Find(kept, start + std::chrono::seconds(62)), nullptr);
    EXPECT_EQ(sessions.Find("", start), nullptr);
}
} // namespace
