#include <gmock/gmock.h>

#include <memory>
#include <set>

#include "support/Errors.h"
#include "vesk/ErrorCodes.h"
#include "vesk/Progress.h"
#include "vesk/Thread.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;

struct TypedError : CVeskError {
    TypedError(std::string type, int code) : CVeskError("here", 7, code), type(std::move(type)) {}
    const char* GetTypeName() const override { return type.c_str(); }
    std::string type;
};

struct CodeCollector : CDummyProgress {
    void AddVeskError(CErrorClone& error) override { codes.push_back(error->GetError()); }
    std::vector<int> codes;
};

TEST(FiledErrors, KeepEveryAnswerAfterTheErrorIsGone) {
    struct GappedError : TypedError {
        using TypedError::TypedError;
        int GetDescriptionLine(int line, int detailed, char* buffer, int length) const override {
            return CopyLine(line == 2 ? (detailed ? "long" : "short") : "", buffer, length);
        }
    };
    auto error = std::make_unique<GappedError>("MINE", 42);
    error->SetFatal(0);
    const unsigned int ordinal = error->GetOrdinalNumber();
    const CErrorClone clone(*error);
    error.reset();

    EXPECT_STREQ(clone->GetTypeName(), "MINE");
    EXPECT_STREQ(clone->GetErrorFile(), "here");
    EXPECT_STREQ(clone->GetThreadName(), MyVeskThread()->GetName());
    EXPECT_EQ(clone->GetOrdinalNumber(), ordinal);
    EXPECT_EQ(std::tuple(clone->GetError(), clone->GetLine(), clone->Fatal()),
              std::tuple(42, 7, 0));
    char line[5];
    EXPECT_EQ(clone->GetDescriptionLine(1, line, sizeof line), 0);
    clone->GetDescriptionLine(2, line, sizeof line);
    EXPECT_STREQ(line, "shor");
    clone->GetDescriptionLine(2, 1, line, sizeof line);
    EXPECT_STREQ(line, "long");
}

TEST(FiledErrors, HaveASentenceOfTheirOwnForEveryTypeAndCode) {
    std::set<std::string> sentences{""};
    for (const auto& [type, codes] : std::vector<std::pair<const char*, std::vector<int>>>{
             {"TRANSFER", {2, 3, 4, 5, -13, -14}},
             {"ISO9660GEN", {-3, -4, -5, -6, -7, -8, -9, -10}},
             {"HFSGEN", {-4, -5}}}) {
        for (int code : codes) {
            EXPECT_TRUE(sentences.insert(Describe(TypedError(type, code)).text).second)
                << type << " " << code;
        }
    }
}

TEST(ErrorLists, BelongToTheThreadThatFiles) {
    struct Failing : CAbstractRunable {
        int Main() override {
            ERRAdd(TypedError("T", 1));
            return 9;
        }
        const char* GetName() const override { return "failing"; }
    } work;
    std::unique_ptr<CVeskThread> thread(CreateVeskThread());
    const unsigned long id = thread->GetThreadID();
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(thread->Start(&work));
        EXPECT_EQ(thread->WaitForEnd(), 9);
    }
    EXPECT_THAT(TakeErrors(), IsEmpty());

    GetVeskErrorList(id)->CopyErrorsTo(ERRMyList());
    EXPECT_THAT(TakeErrors(),
                ElementsAre(Field(&FiledError::code, 1), Field(&FiledError::code, 1)));
    thread.reset();
    EXPECT_EQ(GetVeskErrorList(id), nullptr);
}

TEST(PumpErrors, ForwardsEachErrorOnceEvenIfItIsOlderThanTheLastOnePumped) {
    CVeskErrorList other;
    other.AddError(CErrorClone(TypedError("T", 3)));
    CodeCollector progress;
    ERRAdd(TypedError("T", 1));
    ERRAdd(TypedError("T", 2));
    progress.PumpErrors();
    progress.PumpErrors();

    ERRMyList().ClearErrors();
    other.CopyErrorsTo(ERRMyList());
    progress.PumpErrors();
    EXPECT_THAT(progress.codes, ElementsAre(1, 2, 3));
    TakeErrors();
}

}  // namespace
}  // namespace vesk::test
