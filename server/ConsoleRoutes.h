#pragma once

// The web console's side of the HTTP server: its pages from the console
// folder, the logon and logoff of a person with an agent account, the
// push channel of changes, and actions sent over that person's own
// connections so that the agent's rights decide them. Every change a page
// asks for carries the session's CSRF token in X-CSRF-Token.

#include "Config.h"
#include "Fleet.h"
#include "HttpAnswers.h"

#include <string>

namespace halsend
{
class ConsoleRoutes
{
public:
    static const char kCookie[];

    ConsoleRoutes(Fleet& fleet, const Config& config) : m_fleet(fleet), m_config(config) {}

    void Route(httplib::Server& server);
    // Whether a request may pass without the API's token: the pages, the
    // logon, and anything carrying a live session's cookie.
    bool Admits(const httplib::Request& request);
    // Whether the request comes with a session cookie at all; its actions
    // then go over that person's connections.
    static bool HasSession(const httplib::Request& request);
    void Invoke(const httplib::Request& request, httplib::Response& response);

private:
    void Page(const httplib::Request& request, httplib::Response& response);
    void LogOn(const httplib::Request& request, httplib::Response& response);
    void WhoAmI(const httplib::Request& request, httplib::Response& response);
    void LogOff(const httplib::Request& request, httplib::Response& response);
    void Stream(const httplib::Request& request, httplib::Response& response);
    // Opens the person's links to every agent that is up; the session's
    // token, or empty with the response filled in.
    std::string OpenLinks(const std::string& user, const std::string& password, httplib::Response& response);
    // The session of the request's cookie, checked for its CSRF token when
    // `changes`; null with the response filled in.
    ConsoleSession* Session(const httplib::Request& request, bool changes, httplib::Response& response);
    std::string Cookie(const std::string& token, bool forget) const;

    Fleet& m_fleet;
    const Config& m_config;
};
} // namespace halsend
