#pragma once

// The garbling mode: every answer of the driver is damaged after it is
// made, the way a faulty controller or driver might damage it, so that the
// library and its users can be tried against answers no real test brings.
// The damage follows from a seed alone, so a failure can be repeated.

#include "SimState.h"

#include <cstddef>

namespace zelsim
{

// Turns garbling on from a seed, or off.
void StartGarbling(SimState& s, uint32_t seed);
void StopGarbling(SimState& s);

// Damages an answer of size bytes when garbling is on.
void GarbleAnswer(SimState& s, void* buf, size_t size);

} // namespace zelsim
