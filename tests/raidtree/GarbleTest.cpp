// The plug-in on a driver whose every answer is damaged: its ticks and a
// walk of its tree must neither crash nor hang, and with sound answers
// again its ticks go on.

#include "TreeHelpers.h"

#include <string>

using simtest::Shell;
using treetest::DirTexts;
using treetest::Held;

namespace
{
const int kSeeds = 8;
const int kTicksPerSeed = 12;
const int kTicksAfter = 3;

class Garbled : public treetest::PluginFixture
{
protected:
    // Reads every drop of every object, as a management server's walk does.
    void Walk(const std::string& path) const
    {
        Held river = At(path);
        if (!river)
            return;
        DirTexts(river.Get());
        for (const std::string& child : Children(path))
            Walk(path.empty() ? child : path + "/" + child);
    }
};

TEST_F(Garbled, TicksAndWalksSurviveGarbledAnswers)
{
    Load("two-adapters");
    for (int seed = 1; seed <= kSeeds; seed++)
    {
        SCOPED_TRACE("zelsim garble " + std::to_string(seed));
        Shell("zelsim garble " + std::to_string(seed));
        for (int i = 0; i < kTicksPerSeed; i++)
        {
            m_pTick();
            Walk("");
        }
    }
    Shell("zelsim garble off");
    Ticks(kTicksAfter);
    Walk("");
    EXPECT_EQ((std::vector<std::string>{"MVP1", "MVP2"}), Children(""));
}
} // namespace
