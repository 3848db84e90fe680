#pragma once

// What halsend's HTTP handlers share: the HTTP library's types declared
// ahead, and JSON answers and refusals.

#include <nlohmann/json.hpp>

#include <string>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace halsend
{
void Answer(httplib::Response& response, int status, const nlohmann::json& body);
// {"error": why} with the status.
void Refuse(httplib::Response& response, int status, const std::string& why);
} // namespace halsend
