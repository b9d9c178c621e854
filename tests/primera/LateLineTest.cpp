#include "primera/LateLine.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

class OnALine : public Rig {
protected:
    OnALine() { node.line = &line; }

    LateLine line{port, clock};
};

TEST_F(OnALine, BrokenFramesEndTheWaitForThePrinterAsALineFault) {
    constexpr std::uint32_t kHostAborts = 3600000;
    Begin(kBefore);
    node.onLabel = [this] {
        robot.KeepPrinterBusy(kAlways);
        line.spoil = [](std::string& answer) { answer.back() = '?'; };
        return 0;
    };
    node.aborted = [this] { return clock.GetTickCount() >= kHostAborts; };
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_THAT(
        node.questions,
        ElementsAre(StartsWith("Wrong response while moving disc\nfrom printer to recorder")));
}

}  // namespace
}  // namespace vesk::test
