/*
 * Turns the agent's result codes 800 to 806 into fixed sentences for people by indexing a table
 * with the code minus 800; any other code gives an empty string.
 */
#include "AgentSentences.h"

namespace halsend
{
std::string CodeSentence(int code)
{
    static const char* const kSentences[] = {
        "Done.",
        "The agent could not do it: the controller or the agent refused the operation.",
        "You do not have the right to do this on this agent.",
        "The agent no longer has this object or action; the page shows an old state.",
        "The agent stopped the operation before it was done.",
        "The agent did not accept the values given; check them and try again.",
        "The agent did not answer in time; the operation may or may not have happened.",
    };
    if (code < 800 || code > 806)
        return "";
    // 800 is entry 0, so code 803 picks the fourth sentence.
    return kSentences[code - 800];
}
} // namespace halsend
