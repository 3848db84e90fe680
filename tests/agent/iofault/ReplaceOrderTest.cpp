// The order of the calls that replace a file: the new contents reach the
// disk before the rename, and the rename reaches it after.

#include "AgentConnection.h"
#include "FaultedAgent.h"

namespace
{
using namespace iofault;

std::string Directory(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

// Each rename of the trace: the file renamed was synced since it was last
// opened, and the target's directory is synced after.
void ExpectSyncedAroundRenames(const std::vector<Call>& calls)
{
    int renames = 0;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        if (calls[i].call != "rename")
            continue;
        ++renames;
        const size_t space = calls[i].path.find(' ');
        const std::string from = calls[i].path.substr(0, space), to = calls[i].path.substr(space + 1);
        bool synced = false;
        for (size_t j = i; j-- > 0 && !(calls[j].call == "open" && calls[j].path == from && !synced);)
            synced = synced || (calls[j].call == "fsync" && calls[j].path == from);
        EXPECT_TRUE(synced) << from << " renamed before it was synced";
        bool dirSynced = false;
        for (size_t j = i + 1; j < calls.size() && calls[j].call != "rename"; ++j)
            dirSynced = dirSynced || (calls[j].call == "fsync" && calls[j].path == Directory(to));
        EXPECT_TRUE(dirSynced) << "the directory of " << to << " not synced after the rename";
    }
    EXPECT_GT(renames, 0);
}

class ReplaceOrder : public FaultedAgent
{
};

TEST_F(ReplaceOrder, NewFileIsSyncedThenRenamedThenItsDirectorySynced)
{
    halsen::Connection c;
    ASSERT_TRUE(agenttest::ConnectToAgent(c));
    const char* const steps[][2] = {{"cd", "Users"}, {"invoke", "CreateUser@carol@pw@1"},
                                    {"dir", ""},        {"cd", "carol"},
                                    {"invoke", "changeright@5"}, {"cd", "\\"}, {"set", "SMTPServer@10.1.2.3"},
                                    {"invoke", "SetEmailNoticeList@1@512"}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(std::string(step[0]) + " " + step[1]);
        Arm("");
        const std::string kind = step[0];
        const int command = kind == "cd"    ? halsen::kCd
                            : kind == "dir" ? halsen::kDir
                            : kind == "set" ? halsen::kSet
                                            : halsen::kInvoke;
        EXPECT_EQ(agenttest::Ask(c, command, step[1]).finish, "800@Functional");
        if (command == halsen::kSet || command == halsen::kInvoke)
            ExpectSyncedAroundRenames(ReadTrace());
    }
}
} // namespace
