// The web console against a real agent: people log on with their agent
// accounts, their actions go under that logon, and changes reach an open
// page through the push channel.

#include "ServerAgentSupport.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

namespace
{
using namespace halsendtest;

// The second account SetUp creates through the agent's Users folder; its logon is given narrower
// rights than admin's, which AnActionTheAgentRefusesComesBackWithItsSentence relies on.
const char kOrdinary[] = "bob";
const char kOrdinaryPassword[] = "bob-secret";

// Parses without throwing, because allow_exceptions is false: a missing result gives a null json,
// and a body that is not JSON gives a discarded value, so lookups on it fail the comparison
// instead of aborting the test.
nlohmann::json Json(const httplib::Result& r)
{
    return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
}

// Each test gets a fresh agent and halsend server. SetUp must finish first; LogOn fills cookie and
// csrf, and Send puts them on every later request.
class Console : public testing::Test
{
protected:
    void SetUp() override
    {
        PrepareAgent();
        agent = StartAgent();
        TuneAgent();
        halsen::Connection c;
        // The ordinary account is made over a direct agent connection before halsend starts; each
        // answer must be 800@Functional, the agent's success pair as these tests read it.
        ASSERT_TRUE(agenttest::ConnectToAgent(c));
        EXPECT_EQ(agenttest::Ask(c, halsen::kCd, "Users").finish, "800@Functional");
        EXPECT_EQ(agenttest::Ask(c, halsen::kInvoke, std::string("CreateUser@") + kOrdinary + "@" + kOrdinaryPassword + "@1")
                      .finish,
                  "800@Functional");
        WriteConfig(Password());
        // Appends the console's page folder and a 3-second idle limit to the config;
        // LogoffAndIdlenessEndTheLogon times its sleeps against that limit.
        std::ofstream(kConfig, std::ios::app) << "ConsoleFolder=" << TAVRINE_SOURCE_DIR << "/server/console\n"
                                              << "SessionIdleSeconds=3\n";
        server = std::make_unique<HalsendProcess>();
        // Tests start only once the server reports agent vm as up; its log is printed if that
        // never happens.
        ASSERT_TRUE(server->WaitForLog("agent vm (127.0.0.1:710): up")) << server->Log();
    }

    // Logs on; the cookie header to send and the page's token.
    httplib::Result LogOn(const std::string& user, const std::string& password)
    {
        httplib::Result r =
            Post("/api/session", nlohmann::json({{"user", user}, {"password", password}}).dump());
        // Only a 200 replaces cookie and csrf, so a failed logon leaves the earlier ones in place;
        // for a test's first logon that means they stay empty.
        if (r && r->status == 200)
        {
            const std::string set = r->get_header_value("Set-Cookie");
            // Keeps only the name=value part before the first ';', which is what a Cookie header
            // carries; "halsend_session=abc; HttpOnly" becomes "halsend_session=abc".
            cookie = set.substr(0, set.find(';'));
            csrf = Json(r)["csrf"];
        }
        return r;
    }

    // A new client per call with a 40-second read timeout. The cookie is always sent and the token
    // only when withToken, so tests can leave it out; every method but DELETE goes out as a JSON
    // POST.
    httplib::Result Send(const std::string& method, const std::string& path, const std::string& body,
                         bool withToken = true)
    {
        httplib::Client client("127.0.0.1", kHttpPort);
        client.set_read_timeout(40, 0);
        httplib::Headers headers{{"Cookie", cookie}};
        if (withToken)
            headers.emplace("X-CSRF-Token", csrf);
        if (method == "DELETE")
            return client.Delete(path.c_str(), headers);
        return client.Post(path.c_str(), headers, body, "application/json");
    }

    httplib::Result Invoke(const std::string& path, const std::string& method, const std::string& arguments,
                           bool withToken = true)
    {
        // Always addresses agent vm; path, method name and the argument string travel as one JSON
        // object.
        return Send("POST", "/api/agents/vm/invoke",
                    nlohmann::json({{"path", path}, {"method", method}, {"arguments", arguments}}).dump(), withToken);
    }

    // 200 while the logon lives, 401 once logoff or idleness has ended it.
    int SessionStatus() { return Get("/api/session", {{"Cookie", cookie}})->status; }

    std::unique_ptr<AgentProcess> agent;
    std::unique_ptr<HalsendProcess> server;
    std::string cookie;
    std::string csrf;
};

TEST_F(Console, ALogonSetsAStrictHttpOnlyCookieAndForgetsThePassword)
{
    // A wrong password must yield 401, the fixed error sentence and no cookie at all.
    const httplib::Result wrong = LogOn("admin", "not-the-password");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_EQ(Json(wrong)["error"], "The user name or the password is wrong.");
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));

    const httplib::Result r = LogOn("admin", Password());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const std::string set = r->get_header_value("Set-Cookie");
    EXPECT_EQ(set.find("halsend_session="), 0u) << set;
    EXPECT_NE(set.find("; HttpOnly"), std::string::npos) << set;
    EXPECT_NE(set.find("; SameSite=Strict"), std::string::npos) << set;
    EXPECT_NE(set.find("; Path=/"), std::string::npos) << set;
    const nlohmann::json session = Json(r);
    EXPECT_EQ(session["user"], "admin");
    EXPECT_EQ(session["agents"]["vm"]["state"], "up");
    EXPECT_EQ(session["agents"]["vm"]["rights"], -134217729) << session.dump();
    // The password must appear neither in the answer nor anywhere in the server's log.
    EXPECT_EQ(r->body.find(Password()), std::string::npos);
    EXPECT_EQ(server->Log().find(Password()), std::string::npos);
    EXPECT_EQ(SessionStatus(), 200);
}

TEST_F(Console, ChangesWithoutThePagesTokenAreRefused)
{
    ASSERT_EQ(LogOn("admin", Password())->status, 200);
    const httplib::Result bare = Invoke("/RAID/MVP1/System", "SyncArray", "512", false);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 403);
    // A token of the right length but the wrong value; refusal must come from the value, not a
    // missing or shorter header.
    csrf = std::string(csrf.size(), '0');
    EXPECT_EQ(Invoke("/RAID/MVP1/System", "SyncArray", "512")->status, 403);
    EXPECT_EQ(Send("DELETE", "/api/session", "")->status, 403);
    EXPECT_EQ(SessionStatus(), 200) << "a refused logoff leaves the logon";
}

TEST_F(Console, LogoffAndIdlenessEndTheLogon)
{
    ASSERT_EQ(LogOn("admin", Password())->status, 200);
    const httplib::Result off = Send("DELETE", "/api/session", "");
    ASSERT_TRUE(off);
    EXPECT_EQ(off->status, 200);
    EXPECT_NE(off->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
    EXPECT_EQ(SessionStatus(), 401);
    EXPECT_EQ(Invoke("/RAID/MVP1/System", "SyncArray", "512")->status, 401);

    ASSERT_EQ(LogOn("admin", Password())->status, 200);
    // Two seconds is within the 3-second limit and this check counts as use; the following four
    // seconds then exceed the limit since that last use.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(SessionStatus(), 200) << "use restarts the idle time";
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_EQ(SessionStatus(), 401);
}

TEST_F(Console, AnActionTheAgentRefusesComesBackWithItsSentence)
{
    const httplib::Result logon = LogOn(kOrdinary, kOrdinaryPassword);
    ASSERT_EQ(logon->status, 200);
    EXPECT_EQ(Json(logon)["agents"]["vm"]["rights"], 1) << "the pages offer actions by these rights";
    // A refused action still comes back as HTTP 200; the refusal is in the body's code, one from
    // 801 to 806, with a non-empty sentence.
    const httplib::Result r = Invoke("/RAID/MVP1/System", "rename", "Taken");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const nlohmann::json answer = Json(r);
    EXPECT_NE(answer["code"], 800) << answer.dump();
    EXPECT_GE(answer["code"].get<int>(), 801);
    EXPECT_LE(answer["code"].get<int>(), 806);
    EXPECT_FALSE(answer["sentence"].get<std::string>().empty());
    const nlohmann::json tree = Json(Get("/api/agents/vm/tree?path=/RAID/MVP1/System", {{"Cookie", cookie}}));
    bool renamed = false;
    // Folder 0 is the array itself; its entries are searched for a name entry holding the refused
    // new name.
    for (const auto& e : tree["folders"][0]["entries"])
        renamed = renamed || (e["name"] == "name" && e["value"] == "Taken");
    EXPECT_FALSE(renamed);

    // Logging on as admin replaces cookie and token, so the same session now acts with admin's
    // rights.
    ASSERT_EQ(LogOn("admin", Password())->status, 200);
    const nlohmann::json done = Json(Invoke("/RAID/MVP1/System", "SyncArray", "512"));
    EXPECT_EQ(done["code"], 800) << done.dump();
    EXPECT_EQ(done["sentence"], "Done.");
}

TEST_F(Console, PagesAreServedWithTheirTypesAndPolicyAndNothingOutside)
{
    const httplib::Result page = Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
    EXPECT_NE(page->body.find("form id=\"logon\""), std::string::npos);
    EXPECT_EQ(Get("/console.js")->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(Get("/console.css")->get_header_value("Content-Type"), "text/css; charset=utf-8");
    // Plain and percent-encoded parent steps, a hidden name and an absent page all get 404, and no
    // body may carry the build file's text.
    for (const char* path : {"/../CMakeLists.txt", "/%2e%2e/CMakeLists.txt", "/..%2fCMakeLists.txt", "/.hidden",
                             "/nothing.html"})
    {
        const httplib::Result r = Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
        EXPECT_EQ(r->body.find("add_executable"), std::string::npos) << path;
    }
    EXPECT_EQ(Get("/api/stream")->status, 401) << "the push channel wants a logon";
}

TEST_F(Console, ATreeChangeReachesAnOpenPage)
{
    ASSERT_EQ(LogOn("admin", Password())->status, 200);
    std::mutex lock;
    std::string received;
    std::atomic<bool> stop{false};
    // The reader streams the push channel with the cookie, appending each chunk under the lock;
    // returning false once stop is set ends the Get and so the thread.
    std::thread reader([&] {
        httplib::Client client("127.0.0.1", kHttpPort);
        client.set_read_timeout(40, 0);
        client.Get("/api/stream", {{"Cookie", cookie}}, [&](const char* data, size_t n) {
            std::lock_guard<std::mutex> hold(lock);
            received.append(data, n);
            return !stop.load();
        });
    });
    auto seen = [&](const std::string& text) {
        std::lock_guard<std::mutex> hold(lock);
        return received.find(text) != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil([&] { return seen("event: hello"); }, 5000));
    EXPECT_EQ(Json(Invoke("/RAID/MVP1/System", "SyncArray", "512"))["code"], 800);
    // In the C++ literal each "\\\\" is two backslashes, the JSON escape of one, so the data names
    // the path \RAID\MVP1\System.
    EXPECT_TRUE(WaitUntil([&] { return seen("event: tree\ndata: {\"agent\":\"vm\",\"path\":\"\\\\RAID\\\\MVP1\\\\System\"}"); },
                          20000))
        << received;
    stop = true;
    // A further action after stop gives the stream more to deliver, so the callback runs again,
    // sees stop and ends the reader before join.
    Invoke("/RAID/MVP1/System", "SyncArray", "1024");
    reader.join();
}
} // namespace
