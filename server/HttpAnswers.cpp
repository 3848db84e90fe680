/*
 * Turns handler results into JSON replies: Answer sets the status and the serialized body, and
 * Refuse first wraps a reason with ErrorView.
 */
#include "HttpAnswers.h"

#include "ApiViews.h"

#include <httplib.h>

namespace halsend
{
void Answer(httplib::Response& response, int status, const nlohmann::json& body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void Refuse(httplib::Response& response, int status, const std::string& why)
{
    Answer(response, status, ErrorView(why));
}
} // namespace halsend
