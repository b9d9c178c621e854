#include <gmock/gmock.h>

#include <functional>

#include "common/ISO9660Generator.h"
#include "common/ScriptedItem.h"
#include "support/AudioCompilation.h"
#include "support/Errors.h"
#include "support/Host.h"
#include "support/MemoryCompilation.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::SizeIs;

struct TopItem : ScriptedItem {
    int Prepare(CProgress&, CCompilation&, const CTransferSettings*, unsigned long) {
        calls.push_back("prepare+" + std::to_string(extraSectors));
        DescribeDataTrack(mode, 150, 1000);
        if (thrown) throw thrown;
        return result;
    }
    void End(CProgress*) { calls.push_back("end"); }
    void SetPvdVolumeSize(std::uint32_t sectors) { extraSectors = sectors; }
    void SetNumCopy(unsigned int) {}
    void ResetCache() {}

    TRACKMODE mode = TRM_DATA_MODE1;
    int result = 0;
    int thrown = 0;
    std::uint32_t extraSectors = 0;
    std::vector<std::string> calls;
};

struct Generator : testing::Test, CISO9660Generator<TopItem> {
    int Run() { return test::Prepare(*this, compilation); }
    int TwoSessionsAsToldToSecond() {
        CDummyProgress progress;
        int result = 0;
        return VerifyItems(progress, CRecorderSelection(), result, 0, 0, 7);
    }
    std::vector<std::string> Titles() { return static_cast<TitleList*>(GetCDTextInfo())->titles; }

    TopItem& item = m_ISOTItem;
    MemoryCompilation compilation;
    AudioCompilation audio;
};

TEST_F(Generator, GivesOneSessionWithTheDataTrackAlone) {
    EXPECT_EQ(FirstTransferItem(0), nullptr);
    EXPECT_EQ(GetDiscTocType(), 0xFF);
    for (auto [mode, tocType] : {std::pair{TRM_DATA_MODE1, 0x00},
                                 {TRM_DATA_MODE2_FORM1_NOSUB, 0x20},
                                 {TRM_ILLEGAL_MODE, 0x20},
                                 {TRACKMODE{99}, 0x20}}) {
        item.mode = mode;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(GetDiscTocType(), tocType);
    }
    EXPECT_THAT(ChainOf(FirstTransferItem(0)), ElementsAre(&item));
    EXPECT_EQ(FirstTransferItem(1), nullptr);
    EXPECT_EQ(GetCDTextInfo(), nullptr);
    EXPECT_EQ(GetMCN(), nullptr);
}

TEST_F(Generator, PutsTheOtherTracksBehindTheDataOrIntoAFirstSession) {
    compilation.second = &audio;
    audio.text.emplace(std::vector<std::string>{"one", "two"});
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(NumSessions(), 1);
    EXPECT_THAT(ChainOf(FirstTransferItem(0)), ElementsAre(&item, &audio.track1, &audio.track2));
    EXPECT_THAT(Titles(), ElementsAre("Data Track", "one", "two"));
    EXPECT_EQ(TwoSessionsAsToldToSecond(), 0);
    EXPECT_STREQ(GetMCN(), audio.GetMCN());

    compilation.dataInSecondSession = true;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(NumSessions(), 2);
    EXPECT_THAT(ChainOf(FirstTransferItem(0)), ElementsAre(&audio.track1, &audio.track2));
    EXPECT_THAT(ChainOf(FirstTransferItem(1)), ElementsAre(&item));
    EXPECT_EQ(FirstTransferItem(2), nullptr);
    EXPECT_THAT(Titles(), ElementsAre("one", "two", "Data Track"));
    EXPECT_EQ(TwoSessionsAsToldToSecond(), 1);
}

TEST_F(Generator, KeepsNoCDTextOfAnEarlierCompilation) {
    compilation.second = &audio;
    audio.text.emplace(std::vector<std::string>{"one"});
    const std::pair<const char*, std::function<void()>> laterCompilations[] = {
        {"without a second compilation", [&] { compilation.second = nullptr; }},
        {"whose second compilation has no CD-TEXT", [&] { audio.text.reset(); }},
        {"that fails", [&] { audio.prepareResult = -7; }},
    };
    for (const auto& [later, change] : laterCompilations) {
        SCOPED_TRACE(later);
        ASSERT_EQ(Run(), 0);
        ASSERT_NE(GetCDTextInfo(), nullptr);
        change();
        Run();
        EXPECT_EQ(GetCDTextInfo(), nullptr);
        compilation.second = &audio;
        audio.text.emplace(std::vector<std::string>{"one"});
        audio.prepareResult = 0;
    }
}

TEST_F(Generator, HoldsTheOtherTracksOnceHoweverOftenItPrepares) {
    ScriptedItem ownFollower;
    item.SetNextTItem(&ownFollower);
    compilation.second = &audio;
    for (int round = 0; round < 3; ++round) {
        // The second generator may keep its items or make new ones.
        const auto theirs = std::make_unique<ScriptedItem>();
        audio.first = theirs.get();
        ASSERT_EQ(Run(), 0);
        ASSERT_EQ(Run(), 0);
        EXPECT_THAT(ChainOf(&item), ElementsAre(&item, &ownFollower, theirs.get()));
    }
}

TEST_F(Generator, PreparesAgainWhenTheVolumeMustCoverTheWholeChain) {
    compilation.second = &audio;
    compilation.kinds.insert(kChainCompilationKind);
    ASSERT_EQ(Run(), 0);
    EXPECT_THAT(item.calls, ElementsAre("prepare+0", "end", "prepare+330"));
    EXPECT_EQ(compilation.dataTrackLength, 1000);

    compilation.kinds.erase(kChainCompilationKind);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(item.calls.back(), "prepare+0");
}

TEST_F(Generator, EndsBothHalvesAndPassesTheCodeOnWhenOneFails) {
    compilation.second = &audio;
    for (int* failure : {&item.result, &item.thrown, &audio.prepareResult}) {
        *failure = -7;
        audio.timesEnded = 0;
        EXPECT_EQ(Run(), -7);
        EXPECT_EQ(item.calls.back(), "end");
        EXPECT_EQ(audio.timesEnded, 1);
        *failure = 0;
    }
    EXPECT_EQ(test::Prepare(*this, audio), -1) << "it has no file tree";
    EXPECT_THAT(TakeFatalErrors(), SizeIs(1));
}

TEST(Items, AnswerTheSameKindsInBothForms) {
    MemoryItem file;
    MemoryCompilation compilation;
    SilentTrack kindless(1, nullptr);
    for (auto [item, ownKind] :
         {std::pair<CItem*, int>{&file, 5}, {&compilation, 13}, {&kindless, 0}}) {
        for (int kind : {1, 5, 13, 237}) {
            EXPECT_EQ(item->IsItem(kind), kind == ownKind);
            EXPECT_EQ(std::as_const(*item).IsItem(kind), kind == ownKind);
        }
    }
}

TEST(IdleHandlers, RunInOrderAndLeaveOneInstallationAtATime) {
    struct Handler : COnIdleOp {
        Handler(std::string& log, char name) : log(log), name(name) {}
        int OnIdle() override { return (log += name).size(); }
        std::string& log;
        char name;
    };
    std::string log;
    Handler a(log, 'a'), b(log, 'b');
    CDummyProgress progress;
    EXPECT_FALSE(progress.RemoveIdleHandler(&a));
    for (Handler* handler : {&a, &b, &a}) progress.InstallIdleHandler(handler);
    progress.ShowNextStep();
    EXPECT_TRUE(progress.RemoveIdleHandler(&a));
    progress.Idle();
    EXPECT_EQ(log, "ababa");
}

}  // namespace
}  // namespace vesk::test
