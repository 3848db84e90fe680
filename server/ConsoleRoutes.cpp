/*
 * Serves the web console: it registers the page, session and stream routes, and decides which
 * requests pass without the API token. A logon opens one UserLink per agent that is up, under the
 * person's own name and password, and waits for them to settle. It then keeps the session only if
 * at least one link came up. Sessions live in m_fleet.Sessions() and are read or changed only
 * while m_fleet.Lock() is held. Waits on agents happen with the lock released, after
 * m_fleet.Wake() lets the loop thread pick up the new work.
 */
#include "ConsoleRoutes.h"

#include "AgentSentences.h"
#include "ApiRequest.h"
#include "ApiViews.h"
#include "ConsoleFiles.h"
#include "Log.h"

#include <httplib.h>

#include <fstream>
#include <future>
#include <sstream>

namespace halsend
{
namespace
{
// The Content-Security-Policy sent with every page: scripts, styles and connections only from this
// server, images also as data: URLs, and no framing.
const char kPolicy[] = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                       "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'";
const size_t kMaxName = 256;
const auto kStreamWait = std::chrono::seconds(15);

std::string CookieToken(const httplib::Request& request)
{
    const std::string cookies = request.get_header_value("Cookie");
    const std::string name = std::string(ConsoleRoutes::kCookie) + "=";
    size_t at = 0;
    // A match counts only at the start or after a blank or ';', so "xhalsend_session=1" is
    // skipped. For "a=1; halsend_session=abc" the result is "abc"; when no ';' follows, find gives
    // npos and substr takes the rest.
    while ((at = cookies.find(name, at)) != std::string::npos)
    {
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';')
        {
            const size_t start = at + name.size();
            return cookies.substr(start, cookies.find(';', start) - start);
        }
        at += name.size();
    }
    return "";
}

const char* LinkState(UserLink::State state)
{
    // Indexed by the State value, so the names follow the order of UserLink::State.
    static const char* const kNames[] = {"logging on", "up", "refused", "lost"};
    return kNames[state];
}

nlohmann::json SessionView(const ConsoleSession& session)
{
    // Keyed by agent name; each entry carries that link's state, its last problem and the rights
    // the agent granted.
    nlohmann::json agents = nlohmann::json::object();
    for (const auto& l : session.links)
        agents[l.first] = {{"state", LinkState(l.second->GetState())},
                           {"problem", l.second->Problem()},
                           {"rights", l.second->Rights()}};
    return {{"user", session.user}, {"csrf", session.csrf}, {"agents", agents}};
}

// A refused logon in a sentence; the agent says 802 for a wrong name or
// password alike.
std::string LogonRefusal(const ConsoleSession& session)
{
    for (const auto& l : session.links)
    {
        if (l.second->Problem().compare(0, 3, "802") == 0)
            return "The user name or the password is wrong.";
    }
    // With no 802 anywhere, the problem of the first link in the map's name order stands for all;
    // an empty map gives an empty text.
    return session.links.empty() ? "" : "No agent could be reached to log on: " + session.links.begin()->second->Problem();
}

// The step of an action and its arguments: an invoke of a method, or a
// set of a property (the array's name).
bool ParseAction(const std::string& body, InvokeRequest& action, int& command, std::string& problem)
{
    if (!ParseInvokeBody(body, action, problem))
        return false;
    // Parsed a second time only to read "command", which defaults to invoke when absent.
    const nlohmann::json doc = nlohmann::json::parse(body);
    const std::string kind = doc.value("command", "invoke");
    if (kind != "invoke" && kind != "set")
    {
        problem = "\"command\" must be invoke or set";
        return false;
    }
    command = kind == "set" ? halsen::kSet : halsen::kInvoke;
    return true;
}
} // namespace

const char ConsoleRoutes::kCookie[] = "halsend_session";

void ConsoleRoutes::Route(httplib::Server& server)
{
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    server.Post("/api/session", [this](Req request, Res response) { LogOn(request, response); });
    server.Get("/api/session", [this](Req request, Res response) { WhoAmI(request, response); });
    server.Delete("/api/session", [this](Req request, Res response) { LogOff(request, response); });
    server.Get("/api/stream", [this](Req request, Res response) { Stream(request, response); });
    // Every GET path that is not under /api/ and is not exactly /metrics is a page, so pages never
    // shadow the API routes.
    server.Get(R"(/(?!api/|metrics$)[^?]*)", [this](Req request, Res response) { Page(request, response); });
}

bool ConsoleRoutes::Admits(const httplib::Request& request)
{
    // Outside the API only reads pass. /api/session always passes, because its handlers check the
    // cookie and CSRF token themselves.
    if (request.path.compare(0, 5, "/api/") != 0 && request.path != "/metrics")
        return request.method == "GET" || request.method == "HEAD";
    if (request.path == "/api/session")
        return true;
    const std::string token = CookieToken(request);
    std::lock_guard<std::mutex> hold(m_fleet.Lock());
    return !token.empty() && m_fleet.Sessions().Alive(token, Clock::now());
}

bool ConsoleRoutes::HasSession(const httplib::Request& request) { return !CookieToken(request).empty(); }

std::string ConsoleRoutes::Cookie(const std::string& token, bool forget) const
{
    // Secure is added only when TLS is configured; forget sends Max-Age=0 so the browser drops the
    // cookie.
    return std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict" +
           (m_config.tlsCertificate.empty() ? "" : "; Secure") + (forget ? "; Max-Age=0" : "");
}

void ConsoleRoutes::Page(const httplib::Request& request, httplib::Response& response)
{
    std::string file;
    // Anything ConsoleFile rejects, including "..", hidden names and paths longer than 256, gets
    // 404.
    if (!ConsoleFile(m_config.consoleFolder, request.path, file))
        return Refuse(response, 404, "there is nothing at this path");
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    response.set_header("Content-Security-Policy", kPolicy);
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("Cache-Control", "no-cache");
    response.set_content(text.str(), ContentType(file));
}

void ConsoleRoutes::LogOn(const httplib::Request& request, httplib::Response& response)
{
    // Parsed without exceptions: bad JSON yields a discarded value, which fails is_object and gets
    // 400.
    nlohmann::json doc = nlohmann::json::parse(request.body, nullptr, false);
    if (!doc.is_object() || !doc["user"].is_string() || !doc["password"].is_string())
        return Refuse(response, 400, "the logon needs \"user\" and \"password\"");
    const std::string user = doc["user"].get<std::string>();
    std::string password = doc["password"].get<std::string>();
    // Blanks the password inside the parsed document; the local copy is wiped after OpenLinks has
    // used it.
    doc["password"] = "";
    if (user.empty() || user.size() > kMaxName || password.size() > kMaxName)
        return Refuse(response, 400, "the user name must be given, and name and password be short");
    const std::string token = OpenLinks(user, password, response);
    WipeSecret(password);
    // OpenLinks has already filled in the response when it gives an empty token.
    if (token.empty())
        return;
    std::lock_guard<std::mutex> hold(m_fleet.Lock());
    // Looked up again under the lock, since the session may have timed out while the links were
    // settling.
    ConsoleSession* session = m_fleet.Sessions().Find(token, Clock::now());
    if (!session)
        return Refuse(response, 503, "the logon took too long; try again");
    // The logon holds if any one agent accepted it. Otherwise the session is removed so a refused
    // logon leaves nothing behind.
    bool any = false;
    for (const auto& l : session->links)
        any = any || l.second->GetState() == UserLink::kUp;
    if (!any)
    {
        Refuse(response, 401, LogonRefusal(*session));
        m_fleet.Sessions().Remove(token);
        return;
    }
    LogLine("console logon of " + user);
    response.set_header("Set-Cookie", Cookie(token, false));
    Answer(response, 200, SessionView(*session));
}

std::string ConsoleRoutes::OpenLinks(const std::string& user, const std::string& password,
                                     httplib::Response& response)
{
    // The session is created and the links started under the lock. The lock is then released,
    // because the loop thread must take it to drive the links. Each link settles its promise when
    // its logon ends, and all waits share one deadline of twice the request timeout, for example
    // 20 s for a 10 s timeout.
    std::vector<std::future<void>> settled;
    std::string token;
    {
        std::lock_guard<std::mutex> hold(m_fleet.Lock());
        const Clock::time_point now = Clock::now();
        token = m_fleet.Sessions().Create(user, now);
        if (token.empty())
            return Refuse(response, 503, "too many people are logged on"), "";
        ConsoleSession* session = m_fleet.Sessions().Find(token, now);
        for (const auto& a : m_fleet.Agents())
        {
            if (!a.second->Up())
                continue;
            // Local-only methods want the agent's identity, which only a
            // server on the agent's own machine can read.
            unsigned long location[2] = {0, 0};
            // Remote agents get location {0, 0}.
            if (a.second->Address() == "127.0.0.1")
                halsen::ReadLocalLocation(location);
            std::string body = halsen::LogonBody(location, halsen::EncodeCredential(user, password));
            auto done = std::make_shared<std::promise<void>>();
            settled.push_back(done->get_future());
            auto link = std::make_unique<UserLink>(a.second->Address(), a.second->Port(), m_fleet.Settings(), user);
            // The raw pointer is taken before the link moves into the map, which then owns it.
            UserLink* opened = link.get();
            session->links[a.second->Name()] = std::move(link);
            opened->Open(std::move(body), [done] { done->set_value(); }, now);
        }
        if (session->links.empty())
        {
            m_fleet.Sessions().Remove(token);
            return Refuse(response, 503, "no agent is up to check the logon with"), "";
        }
    }
    // Lets the loop thread's poll return and collect the new links' descriptors.
    m_fleet.Wake();
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_fleet.Settings().timeoutMs * 2);
    for (auto& f : settled)
        f.wait_until(deadline);
    return token;
}

ConsoleSession* ConsoleRoutes::Session(const httplib::Request& request, bool changes, httplib::Response& response)
{
    ConsoleSession* session = m_fleet.Sessions().Find(CookieToken(request), Clock::now());
    if (!session)
        return Refuse(response, 401, "you are not logged on, or your logon timed out"), nullptr;
    // Only changing requests need the X-CSRF-Token header to equal the session's token.
    if (changes && !SameSecret(request.get_header_value("X-CSRF-Token"), session->csrf))
        return Refuse(response, 403, "the request lacks this page's token; reload the page"), nullptr;
    return session;
}

void ConsoleRoutes::WhoAmI(const httplib::Request& request, httplib::Response& response)
{
    std::lock_guard<std::mutex> hold(m_fleet.Lock());
    if (const ConsoleSession* session = Session(request, false, response))
        Answer(response, 200, SessionView(*session));
}

void ConsoleRoutes::LogOff(const httplib::Request& request, httplib::Response& response)
{
    std::lock_guard<std::mutex> hold(m_fleet.Lock());
    if (!Session(request, true, response))
        return;
    m_fleet.Sessions().Remove(CookieToken(request));
    response.set_header("Set-Cookie", Cookie("", true));
    Answer(response, 200, {{"loggedOff", true}});
}

void ConsoleRoutes::Invoke(const httplib::Request& request, httplib::Response& response)
{
    InvokeRequest action;
    int command = halsen::kInvoke;
    std::string problem;
    if (!ParseAction(request.body, action, command, problem))
        return Refuse(response, 400, problem);
    // The agent name comes from the first capture of the route pattern this handler is registered
    // under.
    const std::string host = request.matches[1];
    auto done = std::make_shared<std::promise<AgentMonitor::Result>>();
    std::future<AgentMonitor::Result> answer = done->get_future();
    {
        std::lock_guard<std::mutex> hold(m_fleet.Lock());
        ConsoleSession* session = Session(request, true, response);
        if (!session)
            return;
        auto link = session->links.find(host);
        if (link == session->links.end())
            return Refuse(response, 409, "you logged on before agent " + host +
                                             " was reached; log off and on again to act on it");
        // The answer is delivered through the promise on the loop thread; the lock is released
        // before waiting on it.
        link->second->Ask(action.path, command, action.method + "@" + action.arguments,
                          [done](const AgentMonitor::Result& r) { done->set_value(r); });
    }
    m_fleet.Wake();
    // Waits up to three times the request timeout, longer than the logon's two, before giving up
    // with 504.
    if (answer.wait_for(std::chrono::milliseconds(m_fleet.Settings().timeoutMs * 3)) != std::future_status::ready)
        return Refuse(response, 504, "agent " + host + " did not answer in time");
    const AgentMonitor::Result result = answer.get();
    // A negative code means no answer came from the agent, as distinct from an answer with an
    // error code.
    if (result.code < 0)
        return Refuse(response, 502, "agent " + host + ": " + result.problem);
    nlohmann::json reply = {{"code", result.code}, {"text", result.text}, {"sentence", CodeSentence(result.code)}};
    // A reading method's data lines are its answer; other data lines repeat
    // the request, whose arguments may carry a password.
    if (action.method.compare(0, 3, "Get") == 0)
        reply["lines"] = result.lines;
    Answer(response, 200, reply);
}

void ConsoleRoutes::Stream(const httplib::Request& request, httplib::Response& response)
{
    {
        std::lock_guard<std::mutex> hold(m_fleet.Lock());
        if (!Session(request, false, response))
            return;
    }
    // The session is checked under the lock, but Join is done outside it; a negative client means
    // the stream has no room.
    const int client = m_fleet.Stream().Join();
    if (client < 0)
        return Refuse(response, 503, "too many pages are open");
    const std::string token = CookieToken(request);
    auto greeted = std::make_shared<bool>(false);
    response.set_header("Cache-Control", "no-cache");
    // The provider is called again each time it returns true. Returning false, or the session
    // ending, closes the stream, and the release callback then frees the client slot.
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, client, token, greeted](size_t, httplib::DataSink& sink) {
            // The first message tells the page at once that the channel is open.
            std::string out = *greeted ? "" : "event: hello\ndata: {}\n\n";
            *greeted = true;
            bool alive;
            {
                std::lock_guard<std::mutex> hold(m_fleet.Lock());
                alive = m_fleet.Sessions().Alive(token, Clock::now());
            }
            if (!alive)
            {
                const std::string bye = "event: logout\ndata: {}\n\n";
                sink.write(bye.data(), bye.size());
                sink.done();
                return true;
            }
            // Take waits up to 15 s for a change; a false return ends the stream.
            if (out.empty() && !m_fleet.Stream().Take(client, out, kStreamWait))
                return false;
            if (out.empty())
                out = ": still here\n\n";
            return sink.write(out.data(), out.size());
        },
        [this, client](bool) { m_fleet.Stream().Leave(client); });
}
} // namespace halsend
