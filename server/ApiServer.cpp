/*
 * Serves the JSON API, /metrics and the console routes from the HTTP library on a thread of its
 * own. Start builds a plain or TLS server, bounds bodies, timeouts and the thread pool, and
 * registers the routes. It binds before listening, so a busy port is reported to the caller. A
 * pre-routing check admits only requests with the token, the basic credentials or a console
 * admission. Handlers read the fleet under its lock, and requests that need an agent go through
 * AskAgent, which waits on a promise the agent's callback fulfils.
 */
#include "ApiServer.h"

#include "ApiRequest.h"
#include "ApiViews.h"
#include "Log.h"
#include "MetricsPage.h"

#include <httplib.h>

#include <future>

namespace halsend
{
namespace
{
// What the HTTP library refuses by itself, in a sentence.
std::string StatusText(int status)
{
    switch (status)
    {
    case 400:
        return "the request is malformed";
    case 404:
        return "there is nothing at this path";
    case 405:
        return "this path does not take that method";
    case 413:
        return "the body is larger than " + std::to_string(ApiServer::kMaxBody) + " bytes";
    case 414:
        return "the request line is too long";
    case 431:
        return "the headers are too large";
    default:
        return "the request was refused (HTTP " + std::to_string(status) + ")";
    }
}

// Without OpenSSL support compiled in, a plain server is made whatever certificate is configured.
std::unique_ptr<httplib::Server> MakeServer(const Config& config)
{
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    if (!config.tlsCertificate.empty())
        return std::make_unique<httplib::SSLServer>(config.tlsCertificate.c_str(), config.tlsKey.c_str());
#endif
    return std::make_unique<httplib::Server>();
}
} // namespace

// The Basic header is built once from the configured user and password, so each request only
// compares strings; it stays empty when no basic user is set.
ApiServer::ApiServer(Fleet& fleet, const Config& config) : m_fleet(fleet), m_config(config), m_console(fleet, config)
{
    if (!config.basicUser.empty())
        m_basicHeader = httplib::make_basic_authentication_header(config.basicUser, config.basicPassword).second;
}

// Stopping here means a running server is shut down and its thread joined before the members it
// uses are destroyed.
ApiServer::~ApiServer() { Stop(); }

bool ApiServer::Start(std::string& error)
{
    m_server = MakeServer(m_config);
    // is_valid is where a TLS server reports a certificate or key it could not load.
    if (!m_server->is_valid())
    {
        error = "cannot set up TLS with " + m_config.tlsCertificate + " and its key";
        return false;
    }
    // The library answers a larger body with 413, which the error handler turns into a sentence
    // naming kMaxBody.
    m_server->set_payload_max_length(kMaxBody);
    m_server->set_read_timeout(5, 0);
    m_server->set_write_timeout(5, 0);
    m_server->set_keep_alive_max_count(100);
    // Every open console page holds a thread with its push channel.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(4 + StreamHub::kMaxClients); };
    // Routes and the authorisation check are registered before binding, so no request can arrive
    // without them.
    Route();
    if (!m_server->bind_to_port(m_config.httpAddress.c_str(), m_config.httpPort))
    {
        error = "cannot listen for HTTP on " + m_config.httpAddress + " port " + std::to_string(m_config.httpPort);
        return false;
    }
    // listen_after_bind blocks until Stop calls stop, so it runs on m_thread and Start can return.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    LogLine("serving HTTP" + std::string(m_config.tlsCertificate.empty() ? "" : "S") + " on " + m_config.httpAddress +
            " port " + std::to_string(m_config.httpPort));
    return true;
}

void ApiServer::Stop()
{
    // The fleet's stream is closed before the server stops, since each open console page holds a
    // pool thread with its push channel.
    m_fleet.Stream().Close();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void ApiServer::Route()
{
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    // Runs before every route. A request with the token or the basic credentials, or one the
    // console admits, goes on to its handler. Any other gets 401, with a Basic challenge only when
    // basic credentials are configured.
    m_server->set_pre_routing_handler([this](Req request, Res response) {
        if (Authorised(request) || m_console.Admits(request))
            return httplib::Server::HandlerResponse::Unhandled;
        if (!m_basicHeader.empty())
            response.set_header("WWW-Authenticate", "Basic realm=\"halsend\"");
        Refuse(response, 401, "this needs the API token or the user and password");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Writes a JSON refusal only when the body is still empty, so an error answer a handler
    // already wrote is kept.
    m_server->set_error_handler([](Req, Res response) {
        if (response.body.empty())
            Refuse(response, response.status, StatusText(response.status));
    });
    // An exception from any handler becomes a 500 with a fixed sentence; the exception's own text
    // is not sent.
    m_server->set_exception_handler([](Req, Res response, std::exception_ptr) {
        Refuse(response, 500, "the request could not be served");
    });
    m_server->Get("/api/agents", [this](Req, Res response) { Agents(response); });
    // matches[1] is the host segment between /api/agents/ and the next slash.
    m_server->Get(R"(/api/agents/([^/]+)/tree)", [this](Req request, Res response) { Tree(request, response); });
    m_server->Get(R"(/api/agents/([^/]+)/events)", [this](Req request, Res response) { Events(request, response); });
    m_server->Post(R"(/api/agents/([^/]+)/invoke)", [this](Req request, Res response) { Invoke(request, response); });
    m_server->Get("/metrics", [this](Req, Res response) { Metrics(response); });
    m_console.Route(*m_server);
}

// With neither a token nor basic credentials configured, every request passes. Otherwise the
// Authorization header must equal "Bearer " plus the token, or the prebuilt Basic header, each
// compared with SameSecret.
bool ApiServer::Authorised(const httplib::Request& request) const
{
    if (m_config.token.empty() && m_basicHeader.empty())
        return true;
    const std::string given = request.get_header_value("Authorization");
    return (!m_config.token.empty() && SameSecret(given, "Bearer " + m_config.token)) ||
           (!m_basicHeader.empty() && SameSecret(given, m_basicHeader));
}

// The fleet lock is held while every agent is summarised, so the list is taken from one state of
// the fleet.
void ApiServer::Agents(httplib::Response& response)
{
    nlohmann::json agents = nlohmann::json::array();
    std::lock_guard<std::mutex> hold(m_fleet.Lock());
    for (const auto& a : m_fleet.Agents())
        agents.push_back(AgentSummary(*a.second));
    Answer(response, 200, {{"agents", agents}});
}

// The path is checked before the lock is taken. An unknown host and a folder missing from the
// cached tree both give 404, told apart by their sentences.
void ApiServer::Tree(const httplib::Request& request, httplib::Response& response)
{
    std::string path, problem;
    if (!ParseFolderPath(request.get_param_value("path"), path, problem))
        return Refuse(response, 400, problem);
    std::lock_guard<std::mutex> hold(m_fleet.Lock());
    const AgentMonitor* agent = m_fleet.Find(request.matches[1]);
    if (!agent)
        return Refuse(response, 404, "no agent " + std::string(request.matches[1]));
    const nlohmann::json tree = TreeView(*agent, path);
    if (tree.is_null())
        return Refuse(response, 404, "the agent's tree has no folder " + path);
    Answer(response, 200, tree);
}

// Sends the query to the agent as a ReadEvent body under the invoke command and turns the answered
// lines into events and a next cursor; the normalised folder is added to the answer.
void ApiServer::Events(const httplib::Request& request, httplib::Response& response)
{
    std::string path, problem;
    halsen::EventQuery query;
    if (!ParseEventsQuery(request.get_param_value("folder"), request.get_param_value("limit"),
                          request.get_param_value("from"), request.get_param_value("order"), path, query, problem))
        return Refuse(response, 400, problem);
    AgentMonitor::Result result;
    if (!AskAgent(request.matches[1], path, halsen::kInvoke, halsen::ReadEventBody(query), result, response))
        return;
    nlohmann::json events = EventsView(result.lines);
    events["folder"] = path;
    Answer(response, 200, events);
}

void ApiServer::Invoke(const httplib::Request& request, httplib::Response& response)
{
    // A console person's action goes under their own logon.
    if (ConsoleRoutes::HasSession(request))
        return m_console.Invoke(request, response);
    // Without a console session, the body is checked and sent to the folder as method@arguments.
    InvokeRequest invoke;
    std::string problem;
    if (!ParseInvokeBody(request.body, invoke, problem))
        return Refuse(response, 400, problem);
    AgentMonitor::Result result;
    if (!AskAgent(request.matches[1], invoke.path, halsen::kInvoke, invoke.method + "@" + invoke.arguments, result,
                  response))
        return;
    // The data line repeats the request, whose arguments may carry a
    // password (CreateUser); only the code and its text go back.
    Answer(response, 200, {{"code", result.code}, {"text", result.text}});
}

// The promise is shared with the callback, so it stays alive if the wait times out and the agent
// answers later. Lookup and queueing happen under the fleet lock, and the wait comes only after
// the lock is released, so the fleet is not held while waiting. The wait is three request
// timeouts: 30 s when the timeout is 10 s.
bool ApiServer::AskAgent(const std::string& host, const std::string& path, int command, const std::string& body,
                         AgentMonitor::Result& result, httplib::Response& response)
{
    auto promise = std::make_shared<std::promise<AgentMonitor::Result>>();
    std::future<AgentMonitor::Result> answer = promise->get_future();
    {
        std::lock_guard<std::mutex> hold(m_fleet.Lock());
        AgentMonitor* agent = m_fleet.Find(host);
        // Before anything is queued, an unknown host gives 404, and a known host that is not up
        // gives 503 naming its state.
        if (!agent)
            return Refuse(response, 404, "no agent " + host), false;
        if (!agent->Up())
            return Refuse(response, 503, "agent " + host + " is " + StateName(agent->GetState())), false;
        agent->Ask(path, command, body, [promise](const AgentMonitor::Result& r) { promise->set_value(r); });
    }
    m_fleet.Wake();
    const int waitSeconds = m_config.requestTimeoutSeconds * 3;
    if (answer.wait_for(std::chrono::seconds(waitSeconds)) != std::future_status::ready)
        return Refuse(response, 504, "agent " + host + " did not answer within " + std::to_string(waitSeconds) + " s"),
               false;
    result = answer.get();
    // Code 803 with a problem text is answered as 404 for the folder, and the JSON keeps code 803.
    if (result.code == 803 && !result.problem.empty())
        return Answer(response, 404, ErrorView("the agent has no folder " + path, 803)), false;
    // A negative code means no agent result came, and becomes 502 with the problem text.
    if (result.code < 0)
        return Refuse(response, 502, "agent " + host + ": " + result.problem), false;
    return true;
}

// One start time is passed to every Add and to Render, so all ages on the page are measured from
// the same instant. The page is built under the fleet lock, and the body is set after the lock is
// released, in the Prometheus text format 0.0.4.
void ApiServer::Metrics(httplib::Response& response)
{
    const Clock::time_point started = Clock::now();
    MetricsPage page;
    std::string text;
    {
        std::lock_guard<std::mutex> hold(m_fleet.Lock());
        for (const auto& a : m_fleet.Agents())
            page.Add(*a.second, started);
        page.SetAgents(m_fleet.Agents().size());
        text = page.Render(started);
    }
    response.set_content(text, "text/plain; version=0.0.4; charset=utf-8");
}
} // namespace halsend
