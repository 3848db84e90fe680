// The garbling mode: the same seed damages the same answers the same way,
// and with it off the answers are the model's again.

#include "SimDriver.h"
#include "SimGarble.h"
#include "SimModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace zelsim;

namespace
{
const unsigned long kCodes[] = {IOCTL_GET_DISKBLOCKS, IOCTL_GET_ARRAYS, IOCTL_ARRAY_STATUS, IOCTL_GET_CONTROLLER,
                                IOCTL_NUM_CONTROLLER};

// The answers to a series of requests, one after the other.
std::vector<std::vector<uint8_t>> Answers(SimState& s)
{
    std::vector<std::vector<uint8_t>> out;
    for (int round = 0; round < 8; round++)
        for (unsigned long code : kCodes)
        {
            std::vector<uint8_t> frame(FrameSize(code, nullptr));
            EXPECT_EQ(DriverIoctl(s, code, frame.data()), 0) << std::hex << code;
            out.push_back(frame);
        }
    return out;
}

std::unique_ptr<SimState> Preset()
{
    auto s = std::make_unique<SimState>();
    EXPECT_TRUE(InitPreset(*s, "two-adapters"));
    s->rate = 0;
    return s;
}

TEST(Garbling, TheSeedDecidesTheDamageAndOffEndsIt)
{
    auto sound = Preset();
    const auto expected = Answers(*sound);

    auto a = Preset();
    auto b = Preset();
    auto c = Preset();
    StartGarbling(*a, 5);
    StartGarbling(*b, 5);
    StartGarbling(*c, 6);
    const auto first = Answers(*a);
    EXPECT_EQ(first, Answers(*b)) << "the same seed, the same damage";
    EXPECT_NE(first, Answers(*c)) << "another seed, other damage";
    size_t damaged = 0;
    for (size_t i = 0; i < first.size(); i++)
        damaged += first[i] != expected[i];
    EXPECT_EQ(a->garbling.answers, first.size());
    EXPECT_GT(damaged, first.size() / 2) << "most answers come out changed";

    StopGarbling(*a);
    EXPECT_EQ(Answers(*a), expected);
}
} // namespace
