/*
 * Tests CEmail, the agent's mail sender, against servers on port 25 of 127.0.0.1. SmtpPeer plays a
 * working server that records each message and can refuse named receivers. ScriptedPeer plays
 * servers that stall, hang up or answer slowly, and records the raw bytes it reads. Send captures
 * standard output so the tests can check both the printed text and the error left in m_strError.
 * EmailSettingsTest covers three things: how an entry is normalized, the receiver list, and the
 * settings that CEmail objects share. Those settings are read from the profile's "E-Mail log"
 * section when the first object is made, and written back when the last one goes.
 */
#include "CAgentDoc.h"
#include "CEmail.h"
#include "CProfile.h"
#include "CSocket.h"
#include "EventsTestSupport.h"
#include "SmtpPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <linux/tcp.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// A misbehaving server: sends `replies[0]` on accepting, then one reply per
// line received; when the replies run out it closes the connection or,
// with `close` false, keeps it open and says nothing more. Each reply but
// the greeting comes `delayMs` after its line.
class ScriptedPeer
{
public:
    // Binds port 25 on loopback with SO_REUSEADDR, so the next peer in the same test can bind
    // again as soon as this one closes. A failed bind is reported through EXPECT, and the serving
    // thread starts at once.
    ScriptedPeer(std::vector<std::string> replies, bool close, int delayMs = 0)
        : m_Replies(std::move(replies)), m_bClose(close), m_nDelayMs(delayMs)
    {
        m_nListen = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(25);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(m_nListen, 4), 0);
        m_Thread = std::thread([this] { Serve(); });
    }

    // Setting m_bStop ends every 50 ms wait loop. The thread is joined before the listening socket
    // it may be polling is closed.
    ~ScriptedPeer()
    {
        m_bStop = true;
        m_Thread.join();
        close(m_nListen);
    }

    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::string Received() const { return m_strReceived; }
    // After each line read, the segments with data received so far.
    std::vector<unsigned> Segments() const { return m_Segments; }

private:
    // Polls in 50 ms steps so that a stop is noticed. The wait never gives up on its own and
    // returns false only when stopping.
    bool WaitReadable(int fd)
    {
        pollfd p = {fd, POLLIN, 0};
        while (!m_bStop)
        {
            if (poll(&p, 1, 50) == 1)
                return true;
        }
        return false;
    }

    void Serve()
    {
        // If no client connects before the stop, the thread ends without accepting.
        if (!WaitReadable(m_nListen))
            return;
        int fd = accept(m_nListen, nullptr, nullptr);
        // replies[0] is the greeting and is sent without waiting. Every later reply waits for one
        // whole line. If the client closes or the peer is stopping, replying ends early. An empty
        // list accepts and sends nothing.
        for (size_t i = 0; i < m_Replies.size(); ++i)
        {
            if (i > 0 && !ReadLine(fd))
                break;
            // The delay applies only to answers, so the greeting always comes at once.
            if (i > 0)
                usleep(m_nDelayMs * 1000);
            send(fd, m_Replies[i].data(), m_Replies[i].size(), MSG_NOSIGNAL);
        }
        // With close false, the connection stays open and silent until the destructor stops the
        // thread.
        if (!m_bClose)
        {
            while (!m_bStop)
                usleep(50000);
        }
        close(fd);
    }

    // Reads one byte at a time, so a line never takes in the start of the next command. After each
    // line it records tcpi_data_segs_in, the number of data segments received so far on the
    // connection.
    bool ReadLine(int fd)
    {
        char c = 0;
        while (c != '\n')
        {
            if (!WaitReadable(fd) || recv(fd, &c, 1, 0) != 1)
                return false;
            m_strReceived += c;
        }
        tcp_info info = {};
        socklen_t length = sizeof info;
        getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length);
        m_Segments.push_back(info.tcpi_data_segs_in);
        return true;
    }

    std::vector<std::string> m_Replies;
    bool m_bClose;
    int m_nDelayMs;
    int m_nListen = -1;
    std::atomic<bool> m_bStop{false};
    std::string m_strReceived;
    std::vector<unsigned> m_Segments;
    std::thread m_Thread;
};

class EmailTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RequireSandbox();
        m_Mail.m_strSender = "Morliven";
        m_Mail.SetSMTPServer("127.0.0.1");
        m_Mail.SetEmailID("\"Raid Admin\" <admin@example.com>");
        CSocket probe;
        m_strIP = probe.GetLocalIP();
        m_strHost = g_AgentDoc.m_strHostName.GetBuffer();
    }

    // Returns the result of SendMessage, keeps the error text in m_strError and keeps what was
    // printed in m_strOutput.
    bool Send(const char* subject, const char* body)
    {
        testing::internal::CaptureStdout();
        bool sent = m_Mail.SendMessage(subject, body, m_strError);
        m_strOutput = testing::internal::GetCapturedStdout();
        return sent;
    }

    CEmail m_Mail;
    CString m_strError;
    std::string m_strOutput;
    std::string m_strIP;
    std::string m_strHost;
};

TEST_F(EmailTest, DeliversHeadersAndBodyToTheReceiver)
{
    SmtpPeer peer;
    ASSERT_TRUE(m_Mail.AddReceiver("\"Ann\" <ann@example.com>"));
    ASSERT_TRUE(Send("Error-Disk Fail", "12/10/26 08:00:00 Disk 3 failed"));
    EXPECT_STREQ(m_strError, "");
    std::vector<std::string> messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // In SmtpPeer's record, the commands come one per \n-ended line, without the colon and angle
    // brackets that ScriptedPeer sees raw. The content after DATA keeps its CRLF line ends.
    std::vector<std::string> lines = Split(messages[0], "\n");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "HELO " + m_strHost);
    EXPECT_EQ(lines[1], "MAIL FROM admin@example.com");
    EXPECT_EQ(lines[2], "RCPT TO ann@example.com");
    EXPECT_EQ(lines[3], "DATA");
    std::vector<std::string> content =
        Split(messages[0].substr(messages[0].find("DATA\n") + 5), "\r\n");
    ASSERT_EQ(content.size(), 7u) << messages[0];
    EXPECT_EQ(content[0], "From: \"Raid Admin\" <admin@example.com>");
    EXPECT_EQ(content[1], "To: \"Ann\" <ann@example.com>");
    EXPECT_EQ(content[2], "Subject: Error-Disk Fail");
    EXPECT_EQ(content[3].substr(0, 6), "Date: ");
    // The Date value changes on every run, so only its prefix and its length of 24 characters are
    // checked.
    EXPECT_EQ(content[3].size(), 6u + 24u) << content[3];
    EXPECT_EQ(content[4], "");
    // The line before the body names the sender, the host twice, and the local IP.
    EXPECT_EQ(content[5], "Message from Morliven at " + m_strHost + " (" + m_strHost + "), IP=<" +
                              m_strIP + ">");
    EXPECT_EQ(content[6], "12/10/26 08:00:00 Disk 3 failed");
}

TEST_F(EmailTest, WithoutEmailIdTheSenderNameSigns)
{
    SmtpPeer peer;
    // With an empty EmailID, the envelope sender becomes sender@host and the From header quotes
    // the sender name with the IP.
    m_Mail.SetEmailID("");
    ASSERT_TRUE(m_Mail.AddReceiver("<ann@example.com>"));
    ASSERT_TRUE(Send("Information-Test", "body"));
    std::vector<std::string> messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("MAIL FROM Morliven@" + m_strHost + "\n"), std::string::npos)
        << messages[0];
    EXPECT_NE(
        messages[0].find("From: \"Morliven at IP" + m_strIP + "\"<Morliven@" + m_strHost + ">\r\n"),
        std::string::npos)
        << messages[0];
}

struct BodyCase
{
    std::string body;
    std::string received;
};

// Every body line that begins with "." reaches the server as it was, and
// no line ends the message early; lines too long for a server are broken.
TEST_F(EmailTest, BodyReachesTheServerWhole)
{
    // Lines are cut at 997 characters: 2500 a's arrive as 997, 997 and 506. In the last case the
    // cut puts ".b" at the start of a line, and it still arrives unchanged, like the dot lines
    // above it.
    const std::string a997(997, 'a');
    const std::vector<BodyCase> cases = {
        {".", "."},
        {".start", ".start"},
        {"a\r\n.\r\nb", "a\r\n.\r\nb"},
        {"a\r\n..b\r\n.c", "a\r\n..b\r\n.c"},
        {"a\r\n.", "a\r\n."},
        {"x\r\n\r\n.\r\nQUIT", "x\r\n\r\n.\r\nQUIT"},
        {"no dots. at all.", "no dots. at all."},
        {a997, a997},
        {std::string(2500, 'a'), a997 + "\r\n" + a997 + "\r\n" + std::string(506, 'a')},
        {a997 + ".b\r\n.", a997 + "\r\n.b\r\n."},
    };
    SmtpPeer peer;
    ASSERT_TRUE(m_Mail.AddReceiver("<ann@example.com>"));
    // Every case goes through one peer and one CEmail, so messages[i] belongs to cases[i].
    for (const BodyCase& c : cases)
        ASSERT_TRUE(Send("Subject", c.body.c_str())) << c.body << ": " << m_strError;
    std::vector<std::string> messages = peer.Messages();
    ASSERT_EQ(messages.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        size_t first = messages[i].find("IP=<");
        ASSERT_NE(first, std::string::npos);
        // The body starts after the line that ends the "IP=<...>" header, and each body ends with
        // a CRLF added.
        std::string received = messages[i].substr(messages[i].find("\r\n", first) + 2);
        EXPECT_EQ(received, cases[i].received + "\r\n") << "case " << i;
    }
}

TEST_F(EmailTest, RefusedReceiverStillLetsTheOthersHaveTheMail)
{
    // Bob is refused with 550, so the send reports failure. DATA is still sent for Ann and Cid,
    // and the To header still lists all three.
    SmtpPeer peer({"bob@example.com"});
    ASSERT_TRUE(m_Mail.AddReceiver("\"Ann\" <ann@example.com>"));
    ASSERT_TRUE(m_Mail.AddReceiver("\"Bob\" <bob@example.com>"));
    ASSERT_TRUE(m_Mail.AddReceiver("\"Cid\" <cid@example.com>"));
    EXPECT_FALSE(Send("Warning-Hot", "too warm"));
    EXPECT_NE(std::string(m_strError).find("550"), std::string::npos) << m_strError;
    EXPECT_NE(m_strOutput.find("Occur error, when send eMail.\n"), std::string::npos);
    std::vector<std::string> messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("RCPT TO ann@example.com\nRCPT TO cid@example.com\nDATA\n"),
              std::string::npos)
        << messages[0];
    EXPECT_NE(
        messages[0].find(
            "To: \"Ann\" <ann@example.com>,\"Bob\" <bob@example.com>,\"Cid\" <cid@example.com>"),
        std::string::npos);
}

// With no receiver accepted the server refuses DATA; the body must then not
// reach it, where its lines would be read as commands.
TEST_F(EmailTest, RefusedDataSendsNoBody)
{
    // The replies are: greeting, HELO, MAIL, 550 for RCPT, 554 for DATA, then the answer to QUIT.
    // The expected bytes show the client going straight from the refused DATA to QUIT, so the RSET
    // and MAIL lines in the body are never sent. The error kept is the first refusal, 550, not the
    // 554.
    ScriptedPeer peer({"220 hi\r\n", "250 hello\r\n", "250 ok\r\n", "550 no\r\n",
                       "554 no receivers\r\n", "221 bye\r\n"},
                      true);
    ASSERT_TRUE(m_Mail.AddReceiver("<bob@example.com>"));
    EXPECT_FALSE(Send("Subject", "RSET\r\nMAIL FROM:<x@y.z>"));
    EXPECT_STREQ(m_strError, "550 no");
    std::string received = peer.Received();
    EXPECT_EQ(received, "HELO " + m_strHost +
                            "\r\nMAIL FROM:<admin@example.com>\r\nRCPT TO:<bob@example.com>\r\n"
                            "DATA\r\nQUIT\r\n");
}

struct FailureCase
{
    const char* name;
    std::vector<std::string> replies;
    bool close;
    bool listen;
    const char* error;
};

// With no peer listening, the connect fails. A peer that never sends a whole reply causes a
// timeout. A peer that hangs up gives "Connection closed".
const FailureCase kFailureCases[] = {
    {"no server", {}, false, false, "Cannot Connect to 127.0.0.1"},
    {"accepts and never answers", {}, false, true, "Time Out waiting for 127.0.0.1"},
    {"greets and then falls silent", {"220 hi\r\n"}, false, true, "Time Out waiting for 127.0.0.1"},
    {"closes after the greeting", {"220 hi\r\n"}, true, true, "Connection closed by 127.0.0.1"},
    {"closes mid-dialogue",
     {"220 hi\r\n", "250 hello\r\n", "250 ok\r\n"},
     true,
     true,
     "Connection closed by 127.0.0.1"},
};

// A server that fails the dialogue makes the send fail within the time
// limits, whatever the way it fails.
TEST_F(EmailTest, BrokenDialoguesFailWithinTheTimeLimit)
{
    ASSERT_TRUE(m_Mail.AddReceiver("<ann@example.com>"));
    ASSERT_TRUE(m_Mail.AddReceiver("<bob@example.com>"));
    for (const FailureCase& c : kFailureCases)
    {
        SCOPED_TRACE(c.name);
        // Each peer is destroyed at the end of its iteration, which frees port 25 for the next
        // case.
        std::unique_ptr<ScriptedPeer> peer(c.listen ? new ScriptedPeer(c.replies, c.close)
                                                    : nullptr);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Send("Subject", "body"));
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_STREQ(m_strError, c.error);
        // Every failure must come within one step limit plus 2 s; the printed time goes only to
        // the test log.
        EXPECT_LT(seconds, CEmail::kStepSeconds + 2.0);
        std::cout << c.name << ": " << seconds << " s\n";
    }
}

// A server that answers every step just within its limit still cannot hold
// the agent longer than the dialogue's limit.
TEST_F(EmailTest, SlowServerIsGivenUpAtTheDialogueLimit)
{
    // Each answer comes one second inside the step limit, so no single step times out. The four
    // receivers make the dialogue long enough that only the dialogue limit ends it, which the
    // bounds below check from both sides.
    const int delayMs = (CEmail::kStepSeconds - 1) * 1000;
    ScriptedPeer peer({"220 hi\r\n", "250 hello\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n",
                       "250 ok\r\n", "354 go on\r\n", "250 sent\r\n", "221 bye\r\n"},
                      false, delayMs);
    for (const char* r : {"<a@x.y>", "<b@x.y>", "<c@x.y>", "<d@x.y>"})
        ASSERT_TRUE(m_Mail.AddReceiver(r));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Send("Subject", "body"));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_STREQ(m_strError, "Time Out waiting for 127.0.0.1");
    EXPECT_GE(seconds, CEmail::kDialogueSeconds - 1.0);
    EXPECT_LT(seconds, CEmail::kDialogueSeconds + 2.0);
    std::cout << "slow server: " << seconds << " s\n";
}

// A command and its line end leave in one send, so that a server never
// sees a command cut from its end.
TEST_F(EmailTest, EachCommandArrivesInOneSegment)
{
    std::vector<unsigned> segments;
    {
        // The peer answers DATA with 354 and then hangs up, so the result of Send is not checked;
        // only the segment counts matter. The inner scope ends the peer before the next test needs
        // the port.
        ScriptedPeer peer({"220 hi\r\n", "250 hello\r\n", "250 ok\r\n", "250 ok\r\n", "354 go on\r\n"}, true);
        ASSERT_TRUE(m_Mail.AddReceiver("<a@x.y>"));
        Send("Subject", "body");
        segments = peer.Segments();
    }
    // HELO, MAIL FROM, RCPT TO and DATA, each answered before the next.
    ASSERT_GE(segments.size(), 4u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(segments[i], i + 1) << "line " << i + 1;
}

TEST_F(EmailTest, HostNamesAreNotConnected)
{
    SmtpPeer peer;
    ASSERT_TRUE(m_Mail.AddReceiver("<ann@example.com>"));
    // A host name is refused without any connection, so the peer gets nothing.
    m_Mail.SetSMTPServer("localhost");
    EXPECT_FALSE(Send("Subject", "body"));
    EXPECT_STREQ(m_strError, "Cannot Connect to localhost");
    EXPECT_TRUE(peer.Messages().empty());
}

TEST_F(EmailTest, NothingIsSentWithoutReceiversOrServer)
{
    // The listening peer would record any connection. With no receivers the send succeeds without
    // one, and with an empty server it succeeds too, leaving the error empty.
    ScriptedPeer peer({}, false);
    EXPECT_TRUE(Send("Subject", "body"));
    ASSERT_TRUE(m_Mail.AddReceiver("<ann@example.com>"));
    m_Mail.SetSMTPServer("");
    EXPECT_TRUE(Send("Subject", "body"));
    EXPECT_STREQ(m_strError, "");
    EXPECT_EQ(peer.Received(), "");
}

struct NormalizeCase
{
    const char* entry;
    bool valid;
    const char* result;
};

// A name is trimmed and quoted. A quoted part wins over the words around it, and a bare address
// gets an empty quoted name. Entries are refused for a missing @, a domain without a dot, an empty
// local part, an unclosed bracket or quote, missing brackets, an empty entry, or a CR LF that
// would carry a second command.
const NormalizeCase kNormalizeCases[] = {
    {"Ann Lee <ann@example.com>", true, "\"Ann Lee\" <ann@example.com>"},
    {"   Ann   <  ann@example.com  >  ", true, "\"Ann\" <ann@example.com>"},
    {"\"Ann Lee\" <ann@example.com>", true, "\"Ann Lee\" <ann@example.com>"},
    {"Dr \"Ann\" Lee <ann@example.com>", true, "\"Ann\" <ann@example.com>"},
    {"<ann@example.com>", true, "\"\" <ann@example.com>"},
    {"Ann <annexample.com>", false, nullptr},
    {"Ann <ann@examplecom>", false, nullptr},
    {"Ann <@example.com>", false, nullptr},
    {"Ann <.ann@examplecom>", false, nullptr},
    {"Ann <>", false, nullptr},
    {"Ann <ann@example.com", false, nullptr},
    {"Ann ann@example.com", false, nullptr},
    {"\"Ann <ann@example.com>", false, nullptr},
    {"Ann <ann@example.com\r\nRCPT TO:<x@y.z>>", false, nullptr},
    {"", false, nullptr},
};

TEST(EmailSettingsTest, NormalizeProfileRewritesSoundEntriesOnly)
{
    for (const NormalizeCase& c : kNormalizeCases)
    {
        CString entry(c.entry);
        EXPECT_EQ(CEmail::NormalizeProfile(entry), c.valid) << c.entry;
        // Only valid entries have their rewritten text checked.
        if (c.valid)
        {
            EXPECT_STREQ(entry, c.result) << c.entry;
        }
    }
}

TEST(EmailSettingsTest, AddressInsideAnEntry)
{
    // The result is the text inside the brackets. A '>' before any '<' is skipped, as in "x> <y>".
    // Text with no complete pair gives "" and false, while "<>" gives "" and true, which the
    // expected value below encodes.
    const std::pair<const char*, const char*> cases[] = {
        {"\"Ann\" <ann@example.com>", "ann@example.com"},
        {"<a>", "a"},
        {"<>", ""},
        {"ann@example.com", ""},
        {"<ann@example.com", ""},
        {"x> <y>", "y"},
    };
    for (const auto& c : cases)
    {
        CString text(c.first);
        EXPECT_EQ(EmailFromUserProfile(text), *c.second != '\0' || std::string(c.first) == "<>")
            << c.first;
        EXPECT_STREQ(text, c.second) << c.first;
    }
}

TEST(EmailSettingsTest, ReceiversAreKeptOnceInOrder)
{
    RequireSandbox();
    CEmail mail;
    // ToString overwrites its argument, so an empty list turns "x" into "".
    CString list("x");
    mail.ToString(list);
    EXPECT_STREQ(list, "");
    EXPECT_TRUE(mail.AddReceiver("\"A\" <a@x.y>"));
    EXPECT_TRUE(mail.AddReceiver("\"B\" <b@x.y>"));
    // A duplicate is refused. FindUser returns a 1-based position or 0, and it compares whole
    // entries with case, so "b" does not match "B".
    EXPECT_FALSE(mail.AddReceiver("\"A\" <a@x.y>"));
    EXPECT_EQ(mail.FindUser("\"B\" <b@x.y>"), 2);
    EXPECT_EQ(mail.FindUser("\"b\" <b@x.y>"), 0);
    mail.ToString(list);
    EXPECT_STREQ(list, "\"A\" <a@x.y>,\"B\" <b@x.y>");
    EXPECT_FALSE(mail.RemoveReceiver("\"C\" <c@x.y>"));
    EXPECT_TRUE(mail.RemoveReceiver("\"A\" <a@x.y>"));
    // Removing A moves B up to position 1.
    EXPECT_EQ(mail.FindUser("\"B\" <b@x.y>"), 1);
    mail.ToString(list);
    EXPECT_STREQ(list, "\"B\" <b@x.y>");
    CString server("x");
    // With no server set the call returns false and clears its argument.
    EXPECT_FALSE(mail.GetSMTPServer(server));
    EXPECT_STREQ(server, "");
}

std::string Stored(const char* key)
{
    return ProfileValue("E-Mail log", key);
}

// The settings are read when the first object is made and written when the
// last one goes; objects in between share them.
TEST(EmailSettingsTest, SettingsLiveFromTheFirstObjectToTheLast)
{
    RequireSandbox();
    {
        // The profile is written in its own scope before the first CEmail reads it. The count is
        // 3, but only entries 1 and 3 exist, so the list gets the two present.
        CProfile profile;
        profile.WriteProfile("E-Mail log", "SMTP", "10.0.0.1");
        profile.WriteProfile("E-Mail log", "EmailID", "\"Me\" <me@x.y>");
        profile.WriteProfile("E-Mail log", "NumOfReceiptor", 3);
        profile.WriteProfile("E-Mail log", "Receiptor-1", "<a@x.y>");
        profile.WriteProfile("E-Mail log", "Receiptor-3", "<c@x.y>");
        profile.WriteProfile("E-Mail log", "EnableEmail", 1);
    }
    CEmail* first = new CEmail;
    CString text;
    EXPECT_TRUE(first->GetSMTPServer(text));
    EXPECT_STREQ(text, "10.0.0.1");
    first->GetEmailID(text);
    EXPECT_STREQ(text, "\"Me\" <me@x.y>");
    first->ToString(text);
    EXPECT_STREQ(text, "<a@x.y>,<c@x.y>");
    EXPECT_EQ(first->GetEnable(), 1);
    {
        // The second object shares the first's settings. Its changes show through the first
        // object, and nothing is saved when it goes because the first is still alive.
        CEmail second;
        second.RemoveReceiver("<a@x.y>");
        second.SetSMTPServer("10.0.0.2");
        second.SetEnable(0);
    }
    EXPECT_EQ(Stored("SMTP"), "10.0.0.1") << "saved only when the last object goes";
    first->GetSMTPServer(text);
    EXPECT_STREQ(text, "10.0.0.2");
    // Deleting the last object saves the settings and resets the shared state: the reference
    // count, the init flag and the list.
    delete first;
    EXPECT_EQ(Stored("SMTP"), "10.0.0.2");
    EXPECT_EQ(Stored("NumOfReceiptor"), "1");
    EXPECT_EQ(Stored("Receiptor-1"), "<c@x.y>");
    EXPECT_EQ(Stored("Receiptor-3"), "") << "a key beyond the count holds no receiver that a count could bring back";
    EXPECT_EQ(Stored("EnableEmail"), "0");
    EXPECT_EQ(CEmail::m_iRef, 0);
    EXPECT_FALSE(CEmail::m_bInited);
    EXPECT_TRUE(CEmail::m_UserList.IsEmpty());
}
// Entries too long to be read whole are left as they stand by every save:
// a new identity replaces the long one, but receivers that cannot all be
// read are not changed at all. Values too long for the profile are refused.
TEST(EmailSettingsTest, EntriesTooLongToReadAreNeverWrittenBackCut)
{
    RequireSandbox();
    // A value of kMaxLine characters makes a line longer than the profile reader takes whole. The
    // long EmailID reads as "" and the long receiver is left out. While the list is incomplete,
    // adding and removing receivers are refused, and values too long to store are refused too.
    // After the save the file differs only in the server.
    const std::string huge(CProfile::kMaxLine, 'h');
    const std::string file = "[E-Mail log]\nSMTP=10.0.0.1\nEmailID=\"" + huge + "\" <me@x.y>\nNumOfReceiptor=2\n"
                             "Receiptor-1=<a@x.y>\nReceiptor-2=\"" + huge + "\" <b@x.y>\nEnableEmail=1\n";
    std::ofstream("/etc/tavrine/Dorvik.rc", std::ios::binary) << file;
    {
        CEmail mail;
        CString text("x");
        mail.GetEmailID(text);
        EXPECT_STREQ(text, "");
        mail.ToString(text);
        EXPECT_STREQ(text, "<a@x.y>");
        EXPECT_FALSE(mail.AddReceiver("<c@x.y>"));
        EXPECT_FALSE(mail.RemoveReceiver("<a@x.y>"));
        EXPECT_FALSE(mail.SetEmailID(("\"" + huge + "\" <me@x.y>").c_str()));
        EXPECT_FALSE(mail.SetSMTPServer(huge.c_str()));
        EXPECT_TRUE(mail.SetSMTPServer("10.0.0.2"));
    }
    std::string expected = file;
    expected.replace(expected.find("10.0.0.1"), 8, "10.0.0.2");
    EXPECT_EQ(ReadBytes("/etc/tavrine/Dorvik.rc"), expected);
    {
        CEmail mail;
        // A new short identity replaces the long one, while the long receiver line is kept as it
        // was.
        EXPECT_TRUE(mail.SetEmailID("\"Me\" <me@x.y>"));
    }
    EXPECT_EQ(Stored("EmailID"), "\"Me\" <me@x.y>");
    EXPECT_NE(ReadBytes("/etc/tavrine/Dorvik.rc").find("Receiptor-2=\"" + huge + "\" <b@x.y>\n"), std::string::npos);
    CEmail mail;
    // CanAddReceiver checks whether an entry could be stored, without adding it.
    EXPECT_FALSE(mail.CanAddReceiver(("\"" + huge + "\" <c@x.y>").c_str()));
    EXPECT_TRUE(mail.CanAddReceiver("<c@x.y>"));
}

// Settings that cannot be written are reported, and read again they show
// what the profile holds.
TEST(EmailSettingsTest, ASaveThatCannotBeWrittenIsReported)
{
    RequireSandbox();
    // The agent document made the profile at start; a full disk takes its place.
    std::filesystem::remove_all("/etc/tavrine");
    FullDisk disk("/etc/tavrine");
    {
        CProfile profile;
        ASSERT_TRUE(profile.WriteProfile("E-Mail log", "SMTP", "10.0.0.1"));
    }
    {
        CEmail mail;
        // The disk is filled after the CEmail has read the settings. The change is kept in memory,
        // SaveSetting reports failure, and InitSetting reads back the value the profile still
        // holds.
        disk.Fill();
        EXPECT_TRUE(mail.SetSMTPServer("10.0.0.2"));
        EXPECT_FALSE(mail.SaveSetting());
        mail.InitSetting();
        CString server;
        mail.GetSMTPServer(server);
        EXPECT_STREQ(server, "10.0.0.1");
    }
    // The object went while the disk was still full, so the stored server is still the one written
    // at the start.
    disk.Free();
    EXPECT_EQ(Stored("SMTP"), "10.0.0.1");
}
} // namespace
