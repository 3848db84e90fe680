/*
 * Tests the agent document's event path. OnNewEvent stores each event in its folder's log, reports
 * it when its ID is on the report notice list, and mails it when its ID is on the email notice
 * list. The tests also cover a failed mail, a full disk, and resumed enumeration. The fixture's
 * mail settings and g_AgentDoc carry state from setup into each test, and a SmtpPeer in scope is
 * what receives the mail.
 */
#include "CAgentDoc.h"
#include "CEmail.h"
#include "CLog.h"
#include "EventsTestSupport.h"
#include "SmtpPeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char kFolder[] = "/MV7000/Adapter0";
// The @-separated fields are event ID, time, severity, title and detail, the order in which CLog
// parses them further on; severity 1 gives the mail subject an "Error-" prefix.
const char kDiskFail[] = "512@1700000000@1@Disk Fail@Disk 3 of channel 1 failed";
// Severity 3 gives the mail subject an "Information-" prefix.
const char kDiskIn[] = "513@1700000001@3@Disk In@Disk 4 of channel 1 inserted";

class EventFlowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RequireSandbox();
        // With a SmtpPeer in scope the mail goes to it; with none, as in
        // FailedMailIsStoredAsAnEventBeforeTheEvent, the connection to this address fails.
        m_Mail.SetSMTPServer("127.0.0.1");
        m_Mail.SetEmailID("\"Raid Admin\" <admin@example.com>");
        m_Mail.AddReceiver("\"Ann\" <ann@example.com>");
        m_Mail.SetEnable(1);
    }

    // Hands one event to the document, its output kept out of the way.
    bool NewEvent(const char* event, const char* source = "yes", const char* folder = kFolder)
    {
        // The source picks the sender named in the mail: "yes" gives Morliven, "no" gives
        // Kindravel.
        CString isMorliven(source);
        // Stdout is captured so that diagnostics, such as the full-disk line, can be checked in
        // m_strOutput.
        testing::internal::CaptureStdout();
        // The result says whether the event is reported, and m_strReport receives its text or is
        // left empty.
        bool report = g_AgentDoc.OnNewEvent(event, folder, isMorliven, m_strReport);
        m_strOutput = testing::internal::GetCapturedStdout();
        return report;
    }

    // The folder's log, oldest first.
    std::vector<std::string> Stored(const char* folder = kFolder)
    {
        std::vector<std::string> events;
        // Position 0 starts at the oldest record in forward order; the resume point written back
        // on close is not used here.
        unsigned long pos = 0, magic = 0;
        void* handle = g_AgentDoc.EnumEvent(folder, pos, magic, CLog::kForward);
        CString text;
        while (g_AgentDoc.GetNextEvent(handle, text))
            events.push_back(text.GetBuffer());
        g_AgentDoc.CloseEnumEvent(handle, pos, magic);
        return events;
    }

    // The machine folder keeps the mail settings loaded, as here.
    CEmail m_Mail;
    CString m_strReport;
    std::string m_strOutput;
};

TEST_F(EventFlowTest, WithoutNoticeListsEventsAreOnlyStored)
{
    // With no list set, nothing is reported.
    EXPECT_FALSE(NewEvent(kDiskFail));
    EXPECT_STREQ(m_strReport, "");
    EXPECT_EQ(Stored(), std::vector<std::string>{kDiskFail});
}

TEST_F(EventFlowTest, ListedEventsAreReportedWithTheirText)
{
    // Each list here is a count followed by that many event IDs.
    ASSERT_TRUE(g_AgentDoc.SetReportNoticeList("1@512"));
    EXPECT_TRUE(NewEvent(kDiskFail));
    EXPECT_STREQ(m_strReport, kDiskFail);
    // An unlisted event leaves the report empty rather than holding the previous event's text.
    EXPECT_FALSE(NewEvent(kDiskIn));
    EXPECT_STREQ(m_strReport, "");
    EXPECT_EQ(Stored(), (std::vector<std::string>{kDiskFail, kDiskIn}));
}

TEST_F(EventFlowTest, ListedEventsAreMailedWithTheProductName)
{
    ASSERT_TRUE(g_AgentDoc.SetEmailNoticeList("2@512@513"));
    SmtpPeer peer;
    NewEvent(kDiskFail, "yes");
    NewEvent(kDiskIn, "no");
    std::vector<std::string> messages = peer.Messages();
    // One message is sent per listed event, whatever the source.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("Subject: Error-Disk Fail\r\n"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("\r\n\r\nMessage from Morliven at "), std::string::npos);
    EXPECT_NE(messages[0].find(" Disk 3 of channel 1 failed\r\n"), std::string::npos);
    EXPECT_NE(messages[1].find("Subject: Information-Disk In\r\n"), std::string::npos)
        << messages[1];
    EXPECT_NE(messages[1].find("\r\n\r\nMessage from Kindravel at "), std::string::npos);
    EXPECT_EQ(Stored(), (std::vector<std::string>{kDiskFail, kDiskIn}));
}

TEST_F(EventFlowTest, WithMailTurnedOffListedEventsAreNotMailed)
{
    ASSERT_TRUE(g_AgentDoc.SetEmailNoticeList("1@512"));
    // Turning mail off after the list is set shows that the list alone sends nothing.
    m_Mail.SetEnable(0);
    SmtpPeer peer;
    NewEvent(kDiskFail);
    EXPECT_TRUE(peer.Messages().empty());
    EXPECT_EQ(Stored(), std::vector<std::string>{kDiskFail}) << "no mail, so no mail error either";
}

TEST_F(EventFlowTest, FailedMailIsStoredAsAnEventBeforeTheEvent)
{
    // No SmtpPeer is created, so the mail attempt fails.
    ASSERT_TRUE(g_AgentDoc.SetEmailNoticeList("1@512"));
    ASSERT_TRUE(g_AgentDoc.SetReportNoticeList("1@512"));
    time_t before = time(nullptr);
    EXPECT_TRUE(NewEvent(kDiskFail));
    std::vector<std::string> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    CLog failure(nullptr, nullptr, stored[0].c_str());
    // Event ID 0 with severity 1 marks the mail failure record.
    EXPECT_EQ(failure.m_nEventID, 0u);
    EXPECT_GE(failure.m_tTime, static_cast<uint32_t>(before));
    EXPECT_EQ(failure.m_nSeverity, 1u);
    EXPECT_STREQ(failure.m_strTitle, "Email Error");
    EXPECT_STREQ(failure.m_strDetail, "Cannot Connect to 127.0.0.1.");
    // The failure is stored ahead of the event that caused it.
    EXPECT_EQ(stored[1], kDiskFail);
}

// A full disk loses the stored copy only: the event is still mailed and
// reported, a diagnostic line tells of the failed store and counts the
// loss, and once there is room again the count is stored after the next
// event.
TEST_F(EventFlowTest, FullDiskStillMailsAndReports)
{
    ASSERT_TRUE(g_AgentDoc.SetEmailNoticeList("1@512"));
    ASSERT_TRUE(g_AgentDoc.SetReportNoticeList("1@512"));
    SmtpPeer peer;
    FullDisk disk("/var/log/tavrine/Full");
    // One event is stored while there is room, so the log exists before the disk fills.
    NewEvent(kDiskIn, "yes", "/Full");
    disk.Fill();
    // The 8000-character detail makes sure the append cannot fit.
    const std::string big = "512@1@1@Disk Fail@" + std::string(8000, 'x');
    EXPECT_TRUE(NewEvent(big.c_str(), "yes", "/Full"));
    EXPECT_NE(m_strOutput.find("Can not store the event in /var/log/tavrine/Full/Full.log: "
                               "No space left on device; 1 events lost since the last one stored\n"),
              std::string::npos)
        << m_strOutput;
    // The report still holds the whole text even though the store failed.
    EXPECT_EQ(m_strReport.GetLength(), static_cast<int>(big.size()));
    EXPECT_TRUE(NewEvent(big.c_str(), "no", "/Full"));
    // The lost count grows by one for each event that cannot be stored.
    EXPECT_NE(m_strOutput.find("; 2 events lost since"), std::string::npos) << m_strOutput;
    EXPECT_EQ(peer.Messages().size(), 2u);
    EXPECT_EQ(Stored("/Full"), std::vector<std::string>{kDiskIn});

    disk.Free();
    time_t before = time(nullptr);
    // The first store after space returns is followed by the lost-count record, so the count sits
    // after this event.
    EXPECT_TRUE(NewEvent(kDiskFail, "yes", "/Full"));
    EXPECT_NE(m_strOutput.find("Stored again in /var/log/tavrine/Full/Full.log after 2 events were lost\n"),
              std::string::npos)
        << m_strOutput;
    std::vector<std::string> stored = Stored("/Full");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], kDiskIn);
    EXPECT_EQ(stored[1], kDiskFail);
    CLog lost(nullptr, nullptr, stored[2].c_str());
    EXPECT_EQ(lost.m_nEventID, static_cast<uint32_t>(CLog::kLostEventsID));
    EXPECT_GE(lost.m_tTime, static_cast<uint32_t>(before));
    EXPECT_EQ(lost.m_nSeverity, 1u);
    EXPECT_STREQ(lost.m_strTitle, "Events Lost");
    EXPECT_STREQ(lost.m_strDetail, "2 earlier events could not be stored.");

    NewEvent(kDiskIn, "yes", "/Full");
    // The later store adds only its own record, with no second count.
    EXPECT_EQ(Stored("/Full").size(), 4u) << "the count is stored once only";
}

TEST_F(EventFlowTest, ForwardEnumerationResumesAfterTheLastDelivered)
{
    // Times 1 to 5 make each stored text distinct.
    for (int i = 1; i <= 5; ++i)
        NewEvent(("514@" + std::to_string(i) + "@2@T@D").c_str());
    unsigned long pos = 0, magic = 0;
    void* handle = g_AgentDoc.EnumEvent(kFolder, pos, magic, CLog::kForward);
    ASSERT_NE(handle, nullptr);
    CString text;
    ASSERT_TRUE(g_AgentDoc.GetNextEvent(handle, text));
    ASSERT_TRUE(g_AgentDoc.GetNextEvent(handle, text));
    EXPECT_STREQ(text, "514@2@2@T@D");
    // Closing writes the resume point into pos and magic, so reopening from them yields the third
    // record.
    ASSERT_TRUE(g_AgentDoc.CloseEnumEvent(handle, pos, magic));
    handle = g_AgentDoc.EnumEvent(kFolder, pos, magic, CLog::kForward);
    ASSERT_TRUE(g_AgentDoc.GetNextEvent(handle, text));
    EXPECT_STREQ(text, "514@3@2@T@D");
    ASSERT_TRUE(g_AgentDoc.CloseEnumEvent(handle, pos, magic));

    EXPECT_TRUE(g_AgentDoc.ClearEvent(kFolder));
    // A second clear finds no log and returns false.
    EXPECT_FALSE(g_AgentDoc.ClearEvent(kFolder));
    EXPECT_EQ(g_AgentDoc.EnumEvent(kFolder, pos, magic, CLog::kForward), nullptr);
    text = "left over";
    // A null handle returns false and empties the text.
    EXPECT_FALSE(g_AgentDoc.GetNextEvent(nullptr, text));
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(g_AgentDoc.CloseEnumEvent(nullptr, pos, magic));
}
} // namespace
