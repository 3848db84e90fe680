// The plug-in on a driver whose every answer is damaged: its ticks and a
// walk of its tree must neither crash nor hang, and with sound answers
// again a few ticks bring the tree back to what a fresh walk of the same
// hardware shows.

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

    void Close()
    {
        TearDown();
        m_pRoot = nullptr;
        m_pHandle = nullptr;
    }

    // Every object below path with its children in order, one line each;
    // handles carry identity numbers, which a fresh walk renumbers.
    std::string Outline(const std::string& path) const
    {
        std::string outline;
        for (const std::string& child : Children(path))
        {
            std::string below = path.empty() ? child : path + "/" + child;
            outline += below + " type " + Expected(below, "handle") + "\n" + Outline(below);
        }
        return outline;
    }

    // The outline of a newly loaded plug-in on the same simulator.
    std::string FreshOutline()
    {
        Close();
        Open();
        return Outline("");
    }
};

TEST_F(Garbled, TreeRecoversFromGarbledAnswers)
{
    for (const char* preset : {"two-adapters", "enclosure-battery"})
    {
        SCOPED_TRACE(preset);
        Load(preset);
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
        std::string recovered = Outline("");
        EXPECT_EQ(FreshOutline(), recovered);
        Close();
    }
}
} // namespace
