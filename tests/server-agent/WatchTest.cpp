/*
 * Tests halsend watching one simulated agent over HTTP: it finds the agent, serves its tree,
 * exports metrics, forwards invoke calls, counts stored events and stops on SIGTERM. The fixture
 * starts the agent first, then the server, and waits for the server's log to report the agent up
 * before any test runs. Tests change the simulated hardware through zelsim shell commands and then
 * poll the metrics page with deadlines in milliseconds, printing the page when a wait runs out.
 */
#include "ServerAgentSupport.h"

#include <nlohmann/json.hpp>

namespace
{
using namespace halsendtest;

class Watch : public testing::Test
{
protected:
    void SetUp() override
    {
        PrepareAgent();
        // The agent must be running and tuned before the server's config is written and the server
        // launched.
        agent = StartAgent();
        TuneAgent();
        WriteConfig(Password());
        server = std::make_unique<HalsendProcess>();
        ASSERT_TRUE(server->WaitForLog("agent vm (127.0.0.1:710): up")) << server->Log();
    }

    std::unique_ptr<AgentProcess> agent;
    std::unique_ptr<HalsendProcess> server;
};

nlohmann::json Json(const httplib::Result& r)
{
    // A null json for no result and a discarded value for an unparsable body, so lookups fail a
    // check rather than throw.
    return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
}

TEST_F(Watch, FindsTheAgentByBroadcastAndShowsItsTree)
{
    const nlohmann::json agents = Json(Get("/api/agents"));
    ASSERT_EQ(agents["agents"].size(), 1u) << agents.dump();
    EXPECT_EQ(agents["agents"][0]["host"], "vm");
    EXPECT_EQ(agents["agents"][0]["up"], true);
    EXPECT_EQ(agents["agents"][0]["arrays"]["functional"], 5);
    const nlohmann::json tree = Json(Get("/api/agents/vm/tree?path=/RAID/MVP1/System"));
    ASSERT_TRUE(tree.contains("folders")) << tree.dump();
    EXPECT_EQ(tree["folders"][0]["path"], "\\RAID\\MVP1\\System");
    EXPECT_EQ(tree["folders"][0]["type"], 25);
    EXPECT_EQ(tree["folders"].size(), 3u) << "the array and its two members";
    const httplib::Result missing = Get("/api/agents/vm/tree?path=/RAID/MVP9");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(Get("/api/agents/nobody/tree")->status, 404);
}

TEST_F(Watch, MetricsPassPromtoolAndCarryTheHardware)
{
    const std::string page = Metrics();
    // promtool reads the page from a file; its exit status must be 0, with its output shown on
    // failure.
    WriteFile("/tmp/metrics.txt", page);
    int status = -1;
    const std::string out = simtest::Shell("promtool check metrics </tmp/metrics.txt 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(Metric(page, "tavrine_agent_up{agent=\"vm\"}"), 1);
    EXPECT_EQ(Metric(page, "tavrine_array_state{adapter=\"RAID/MVP1\",agent=\"vm\",array=\"System\"}"), 0);
    EXPECT_EQ(Metric(page, "tavrine_disk_state{adapter=\"RAID/MVP1\",agent=\"vm\",disk=\"ch4/slave\"}"), 1);
    EXPECT_GT(Metric(page, "halsend_scrape_duration_seconds"), 0);
}

TEST_F(Watch, AFailedDiskTurnsTheMetricsAndTheRebuildTurnsThemBack)
{
    const std::string disk = "tavrine_disk_state{adapter=\"RAID/MVP1\",agent=\"vm\",disk=\"ch1/slave\"}";
    const std::string array = "tavrine_array_state{adapter=\"RAID/MVP1\",agent=\"vm\",array=\"System\"}";
    // Each wait below follows one stage after the failure: the disk's state, the array's state,
    // its activity, a rebuilding ETA series, the array's return to 0 and event 523 counted at
    // least once.
    simtest::Shell("zelsim set-rate 5; zelsim fail-disk 0 1");
    EXPECT_TRUE(WaitForMetric(disk, 2, 20000)) << Metrics();
    EXPECT_TRUE(WaitForMetric(array, 1, 20000)) << Metrics();
    EXPECT_TRUE(WaitForMetric("tavrine_array_activity{adapter=\"RAID/MVP1\",agent=\"vm\",array=\"System\"}", 2,
                              20000))
        << Metrics();
    EXPECT_TRUE(WaitUntil([] { return Metrics().find("tavrine_array_eta_seconds{activity=\"rebuilding\"") !=
                                      std::string::npos; },
                          20000))
        << Metrics();
    EXPECT_TRUE(WaitForMetric(array, 0, 60000)) << Metrics();
    EXPECT_TRUE(WaitUntil([] { return Metric(Metrics(), "tavrine_events_total{agent=\"vm\",id=\"523\"") >= 1; },
                          40000))
        << Metrics();
}

// An array of the second adapter turns critical in halsend from the agent's
// notice alone, also when another server's refresh read the array first and
// so took the driver's one word of the change before the adapter's tick.
TEST_F(Watch, ASecondAdaptersArrayTurnsCriticalWithoutARefreshOfHalsends)
{
    const struct
    {
        const char* disk;
        const char* array;
        bool otherRefreshes;
    } cases[] = {
        {"1 6", "Vault", false},
        {"1 0", "Archive", true},
    };
    for (const auto& c : cases)
    {
        const std::string series =
            "tavrine_array_state{adapter=\"RAID/MVP2\",agent=\"vm\",array=\"" + std::string(c.array) + "\"}";
        std::string command = "zelsim set-rate 0; zelsim fail-disk " + std::string(c.disk);
        if (c.otherRefreshes)
            command += "; HALSEN_PASSWORD='" + std::string(Password()) + "' " TAVRINE_BUILD_DIR
                       "/client/halsenctl --user admin cd '\\RAID\\MVP2\\" + c.array + "' refresh get Status";
        const std::string out = simtest::Shell(command + " 2>&1");
        EXPECT_TRUE(WaitForMetric(series, 1, 10000)) << c.array << "\n" << out << Metrics();
    }
}

// Every event the agent stored is counted once, also when the connection
// was lost and made again between them.
TEST_F(Watch, EventsAreCountedOnceAcrossReconnects)
{
    // Adds the value of every tavrine_events_total series, read after a line's last space;
    // "tavrine_events_total{agent="vm",id="523"} 2" adds 2.
    auto counted = [] {
        const std::string page = Metrics();
        double total = 0;
        std::istringstream lines(page);
        std::string line;
        while (std::getline(lines, line))
        {
            if (line.compare(0, 21, "tavrine_events_total{") == 0)
                total += strtod(line.c_str() + line.rfind(' ') + 1, nullptr);
        }
        return total;
    };
    auto stored = [] {
        // Lists at most 1000 events per adapter folder, so the totals match only while fewer are
        // stored.
        const nlohmann::json page = Json(Get("/api/agents/vm/events?folder=/RAID/MVP1&limit=1000&order=oldest"));
        const nlohmann::json other = Json(Get("/api/agents/vm/events?folder=/RAID/MVP2&limit=1000&order=oldest"));
        return static_cast<double>(page["events"].size() + other["events"].size());
    };
    simtest::Shell("zelsim set-rate 20; zelsim fail-disk 0 1");
    ASSERT_TRUE(WaitUntil([&] { return counted() >= 2; }, 60000)) << Metrics();
    // A hard kill of the agent; waiting for agent_up 0 ensures the server has noticed the loss
    // before a second disk fails while no agent runs.
    agent->Signal(SIGKILL);
    agent->WaitExit();
    ASSERT_TRUE(WaitForMetric("tavrine_agent_up{agent=\"vm\"}", 0, 10000));
    simtest::Shell("zelsim fail-disk 1 5");
    agent = StartAgent();
    ASSERT_TRUE(WaitForMetric("tavrine_agent_up{agent=\"vm\"}", 1, 20000)) << server->Log();
    // Taken after reconnecting, so the wait needs at least one newly counted event; the final
    // check then requires counted and stored totals to agree, with none counted twice.
    const double before = counted();
    ASSERT_TRUE(WaitUntil([&] { return counted() > before; }, 60000)) << Metrics();
    EXPECT_TRUE(WaitUntil([&] { return counted() == stored(); }, 20000)) << counted() << " counted, " << stored()
                                                                          << " stored\n"
                                                                          << Metrics();
}

TEST_F(Watch, InvokeAnswersWithTheAgentsCode)
{
    const httplib::Result ok =
        Post("/api/agents/vm/invoke", R"({"path":"/RAID/MVP1/System","method":"SyncArray","arguments":"512"})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(Json(ok)["code"], 800) << ok->body;
    EXPECT_EQ(Json(ok)["text"], "Functional") << ok->body;
    // An unknown method still reaches the agent and returns its code 803, while an unknown path, a
    // malformed body and an unknown agent are answered with HTTP 404, 400 and 404.
    const httplib::Result unknown = Post("/api/agents/vm/invoke", R"({"path":"/RAID/MVP1","method":"NoSuchMethod"})");
    EXPECT_EQ(Json(unknown)["code"], 803) << unknown->body;
    const httplib::Result gone = Post("/api/agents/vm/invoke", R"({"path":"/RAID/MVP7","method":"SetSmart"})");
    EXPECT_EQ(gone->status, 404) << gone->body;
    EXPECT_EQ(Post("/api/agents/vm/invoke", "{not json")->status, 400);
    EXPECT_EQ(Post("/api/agents/nobody/invoke", R"({"path":"/","method":"x"})")->status, 404);
}

TEST_F(Watch, StopsInOrderOnSigterm)
{
    // Stop must report status 0, and the log must end with the server's stopped line.
    EXPECT_EQ(server->Stop(), 0);
    EXPECT_NE(server->Log().find("halsend: stopped"), std::string::npos) << server->Log();
}
} // namespace
