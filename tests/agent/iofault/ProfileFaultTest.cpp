// The settings of the root folder with the disk failing under the profile.
// Every rewrite of the profile replaces it whole, so a failure leaves the
// settings as they were.

#include "FaultSweep.h"

#include <map>

namespace
{
using namespace iofault;

const char kProfile[] = "/etc/tavrine/Dorvik.rc";
const char kReceiver[] = "\"Ann\" <ann@example.com>";

std::string Ask(int command, const std::string& body)
{
    halsen::Connection c;
    if (!agenttest::ConnectToAgent(c))
        return "no logon";
    return agenttest::Ask(c, command, body).finish;
}

class ProfileFault : public FaultSweep
{
protected:
    std::string Files() const override { return kProfile; }
    std::string Named() const override { return kProfile; }

    void SetUp() override
    {
        FaultSweep::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A receiver to remove, and the settings the operations change.
        ASSERT_EQ(Ask(halsen::kInvoke, std::string("AddReceiptor@") + kReceiver), kDone);
        ASSERT_EQ(Ask(halsen::kSet, "SMTPServer@10.0.0.1"), kDone);
        m_before = ReadFile(kProfile);
    }

    // The profile after an operation is the one its first clean run left.
    Operation Make(int command, const std::string& body, bool every)
    {
        Operation op;
        op.name = halsen::CommandName(command) + " " + body;
        op.everyStep = every;
        op.restore = [this] { WriteWhole(kProfile, m_before); };
        op.run = [command, body] { return Ask(command, body); };
        op.look = [this, name = op.name] {
            const std::string now = ReadFile(kProfile);
            if (now == m_before)
                return State::kBefore;
            auto known = m_after.emplace(name, now).first;
            return now == known->second ? State::kAfter : State::kNeither;
        };
        return op;
    }

    std::string m_before;
    std::map<std::string, std::string> m_after;
};

// The set of the mail server fails at every call; the other settings and
// methods, which rewrite the profile through the same code, at the first
// and the last of each kind.
TEST_F(ProfileFault, EverySettingLeavesTheProfileWholeAndIsAnsweredAsItEnded)
{
    const std::vector<Operation> operations = {
        Make(halsen::kSet, "SMTPServer@10.1.2.3", true),
        Make(halsen::kSet, "EmailID@Raid Admin <admin@example.com>", false),
        Make(halsen::kSet, "bEmailEnable@1", false),
        Make(halsen::kInvoke, "AddReceiptor@Bob <bob@example.com>", false),
        Make(halsen::kInvoke, std::string("DelReceiptor@") + kReceiver, false),
        Make(halsen::kInvoke, "SetEmailNoticeList@2@512@513", false),
        Make(halsen::kInvoke, "SetReportNoticeList@1@256", false),
        Make(halsen::kInvoke, "SetVerifySchedule@1@4@30", false),
    };
    for (const Operation& op : operations)
        Sweep(op);
}
} // namespace
