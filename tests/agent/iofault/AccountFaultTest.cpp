// The account operations with the disk failing under the account file.
// Every change is made on the growth file and renamed over the account
// file, so a failure leaves the accounts as they were. New keys are drawn
// for every change, so an account file after a change is told by what
// pwdump reads in it rather than by its bytes.

#include "FaultSweep.h"

#include <map>

namespace
{
using namespace iofault;

const char kAccountFile[] = "/etc/tavrine/ZELRAID.PWD";
const char kUser[] = "carol";
const char kUserPassword[] = "carol-secret";
const char kNewPassword[] = "carol-changed";

// pwdump's users and its verdict on the structure; empty when it found a
// problem.
std::string Dump()
{
    const agenttest::CommandResult dumped = agenttest::RunCommand(
        TAVRINE_BUILD_DIR "/tools/pwdump/pwdump --file " + std::string(kAccountFile) + " " + logontest::kAdminPassword);
    if (dumped.status != 0)
        return "";
    std::string users;
    std::istringstream lines(dumped.out);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.compare(0, 5, "user ") == 0 || line.compare(0, 10, "structure ") == 0)
            users += line + "\n";
    }
    return users;
}

agenttest::Reply Invoke(const std::string& user, const std::string& password,
                        const std::vector<std::pair<int, std::string>>& requests)
{
    halsen::Connection c;
    std::string error;
    unsigned long location[2] = {0, 0};
    halsen::ReadLocalLocation(location);
    agenttest::Reply reply;
    if (!c.Connect("127.0.0.1", halsen::kAgentPort, error) || !c.LogOn(user, password, error, location))
    {
        reply.finish = "no logon: " + error;
        return reply;
    }
    for (const auto& request : requests)
    {
        reply = agenttest::Ask(c, request.first, request.second);
        if (reply.finish != kDone)
            break;
    }
    return reply;
}

// The requests that reach the user's own folder, then `method`.
std::vector<std::pair<int, std::string>> InUserFolder(const std::string& method)
{
    return {{halsen::kCd, "Users"}, {halsen::kDir, ""}, {halsen::kCd, kUser}, {halsen::kInvoke, method}};
}

class AccountFault : public FaultSweep
{
protected:
    std::string Files() const override { return "/etc/tavrine/ZELRAID.PW"; }
    std::string Named() const override { return kAccountFile; }

    void SetUp() override
    {
        FaultSweep::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(Admin({{halsen::kCd, "Users"},
                         {halsen::kInvoke, std::string("CreateUser@") + kUser + "@" + kUserPassword + "@1"}})
                      .finish,
                  kDone);
        m_before = ReadFile(kAccountFile);
        m_beforeDump = Dump();
        ASSERT_FALSE(m_beforeDump.empty());
    }

    static agenttest::Reply Admin(const std::vector<std::pair<int, std::string>>& requests)
    {
        return Invoke(logontest::kAdmin, logontest::kAdminPassword, requests);
    }

    // An operation whose clean run leaves the file as pwdump reads it then;
    // `done`, when given, tells in other ways that it took effect.
    Operation Make(const std::string& name, std::function<std::string()> run, bool every,
                   std::function<bool()> done = nullptr)
    {
        Operation op;
        op.name = name;
        op.everyStep = every;
        op.restore = [this] { WriteWhole(kAccountFile, m_before); };
        op.run = run;
        op.look = [this, name, done] { return Look(name, done); };
        return op;
    }

    // After the first clean run the file is as after when pwdump reads in
    // it what it read then.
    State Look(const std::string& name, const std::function<bool()>& done)
    {
        if (ReadFile(kAccountFile) == m_before)
            return State::kBefore;
        const std::string dump = Dump();
        auto known = m_afterDumps.find(name);
        if (known == m_afterDumps.end())
            known = m_afterDumps.emplace(name, dump).first;
        return !dump.empty() && dump == known->second && (!done || done())
                   ? State::kAfter
                   : State::kNeither;
    }

    std::string m_before;
    std::string m_beforeDump;
    std::map<std::string, std::string> m_afterDumps;
};

// changeright fails at every call; the other operations, which make the
// same kinds of call through the same code, at the first and the last of
// each (CreateUser draws new keys at every run, which is slow).
TEST_F(AccountFault, EveryOperationLeavesTheAccountsWholeAndIsAnsweredAsItEnded)
{
    const std::vector<Operation> operations = {
        Make("CreateUser",
             [] {
                 return Admin({{halsen::kCd, "Users"}, {halsen::kInvoke, "CreateUser@dave@dave-secret@1"}}).finish;
             },
             false),
        Make("changeright", [] { return Admin(InUserFolder("changeright@5")).finish; }, true),
        Make("password", [] { return Invoke(kUser, kUserPassword, InUserFolder(std::string("password@") + kNewPassword)).finish; },
             false,
             [] { return Invoke(kUser, kNewPassword, {{halsen::kCd, "\\"}}).finish == kDone; }),
        Make("DeleteUser",
             [] { return Admin({{halsen::kCd, "Users"}, {halsen::kInvoke, std::string("DeleteUser@") + kUser}}).finish; },
             false),
    };
    for (const Operation& op : operations)
        Sweep(op);
}
} // namespace
