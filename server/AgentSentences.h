#pragma once

// The agent's result codes as sentences for people, shown next to the
// action that got them.

#include <string>

namespace halsend
{
// A sentence for the codes 800 to 806; an empty text for any other.
std::string CodeSentence(int code);
} // namespace halsend
