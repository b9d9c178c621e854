/*
 * Links 200,000 sectors of 512 bytes into one chain and checks flags, positions and total size on
 * a small stack.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fatfs/Structure.h"
#include "support/Stack.h"

namespace vesk::test {
namespace {

struct Sector final : CFSStructureImpl {
    using CFSStructureImpl::CFSStructureImpl;
    long long GetStructureSize() override { return CommitStructureSize(512); }
    int DumpStructure(IFSDumpInterface& /*sink*/) override { return 0; }
};

TEST(FatChain, OfAnyLengthIsWalkedOnASmallStack) {
    constexpr int kLength = 200000;
    CFSStructurePositionCache cache;
    std::vector<std::unique_ptr<Sector>> chain;
    for (int i = 0; i < kLength; ++i) {
        Sector* last = chain.empty() ? nullptr : chain.back().get();
        Sector* added = chain.emplace_back(std::make_unique<Sector>(&cache)).get();
        added->SetPrevStructure(last);
        if (last) last->SetNextStructure(added);
    }
    // The last sector is asked first, so its position, 199,999 * 512, depends on the whole chain
    // before it. One recursive call per sector would overflow this stack.
    RunWithStackOf(kSmallStack, [&] {
        EXPECT_EQ(chain.back()->GetStructureFlags(), 0b111);
        EXPECT_EQ(chain.back()->GetStructurePosition(), (kLength - 1) * 512LL);
        EXPECT_EQ(SizeOfChain(chain.front().get()), kLength * 512LL);
    });
}

}  // namespace
}  // namespace vesk::test
