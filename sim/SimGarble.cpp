#include "SimGarble.h"

#include <cstring>

namespace zelsim
{

namespace
{
// Values a damaged count, length or offset takes: at and beyond the edges
// of every table, and the sign bit.
const uint32_t kOutOfRange[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x10000u, 0xFFFFu, 0x100u, 0xFFu, 65u, 33u, 9u};
const int kMostFlips = 8;

uint32_t Next(Garbling& g)
{
    // xorshift32: never stuck at zero as long as the seed is not zero.
    uint32_t x = g.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return g.state = x;
}

// A word-aligned offset inside the answer.
size_t WordAt(Garbling& g, size_t size)
{
    return (Next(g) % (size / sizeof(uint32_t))) * sizeof(uint32_t);
}

void PutWord(uint8_t* p, size_t at, uint32_t value)
{
    memcpy(p + at, &value, sizeof(value));
}

void RandomLength(Garbling& g, uint8_t* p, size_t size)
{
    PutWord(p, WordAt(g, size), Next(g) % 1024);
}

void OutOfRange(Garbling& g, uint8_t* p, size_t size)
{
    PutWord(p, WordAt(g, size), kOutOfRange[Next(g) % (sizeof(kOutOfRange) / sizeof(kOutOfRange[0]))]);
}

void OutOfRangeByte(Garbling& g, uint8_t* p, size_t size)
{
    p[Next(g) % size] = static_cast<uint8_t>(0x80 | Next(g));
}

// The answer cut at some point: the rest is what the caller had there or
// the ones of an erased record.
void Truncate(Garbling& g, uint8_t* p, size_t size)
{
    size_t at = Next(g) % size;
    memset(p + at, Next(g) & 1 ? 0xFF : 0, size - at);
}

void FlipBits(Garbling& g, uint8_t* p, size_t size)
{
    int flips = 1 + static_cast<int>(Next(g) % kMostFlips);
    for (int i = 0; i < flips; i++)
    {
        uint32_t r = Next(g);
        p[(r >> 3) % size] ^= static_cast<uint8_t>(1u << (r & 7));
    }
}

void Noise(Garbling& g, uint8_t* p, size_t size)
{
    for (size_t i = 0; i < size; i++)
        p[i] = static_cast<uint8_t>(Next(g));
}

using Damage = void (*)(Garbling&, uint8_t*, size_t);
const Damage kDamages[] = {RandomLength, OutOfRange, OutOfRangeByte, Truncate, FlipBits, Noise};
} // namespace

void StartGarbling(SimState& s, uint32_t seed)
{
    s.garbling.on = 1;
    s.garbling.seed = seed;
    s.garbling.state = seed ? seed : 1;
}

void StopGarbling(SimState& s)
{
    s.garbling.on = 0;
}

void GarbleAnswer(SimState& s, void* buf, size_t size)
{
    Garbling& g = s.garbling;
    if (!g.on || size < sizeof(uint32_t))
        return;
    g.answers++;
    uint8_t* p = static_cast<uint8_t*>(buf);
    // One to three kinds of damage on the same answer.
    int kinds = 1 + static_cast<int>(Next(g) % 3);
    for (int i = 0; i < kinds; i++)
        kDamages[Next(g) % (sizeof(kDamages) / sizeof(kDamages[0]))](g, p, size);
}

} // namespace zelsim
