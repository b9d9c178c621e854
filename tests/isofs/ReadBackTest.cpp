// What outside readers make of the images.
#include <sys/stat.h>

#include "isofs/IsoTest.h"
#include "support/IsoReaders.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    while (times-- > 0) repeated += text;
    return repeated;
}

// The tree in the view of a reader that knows nothing of Rock Ridge.
Contents WithoutRockRidge(MemoryItem& folder, IsoView view, const std::string& prefix = "") {
    Contents contents;
    for (auto* next = folder.getFirstDirEntry(); next; next = folder.getNextDirEntry(next)) {
        auto& item = dynamic_cast<MemoryItem&>(*next);
        const std::string path =
            prefix + (view == IsoView::kPlain ? item.isoName : item.rockRidge->name);
        if (item.getDataRef()) {
            contents[path] = *item.data.bytes;
        } else {
            contents[path + "/"];
            contents.merge(WithoutRockRidge(item, view, path + "/"));
        }
    }
    return contents;
}

class IsoReadBack : public IsoTest {
protected:
    void ExpectContents(const Bytes& image, IsoView view, std::uint32_t sessionStart = 0) {
        const Contents expected =
            view == IsoView::kRockRidge ? root.GetContents() : WithoutRockRidge(root, view);
        const Bytes userData = compilation.xa ? UserDataOf(image) : image;
        for (const IsoReader reader : kIsoReaders) {
            EXPECT_TRUE(SameContents(ReadIso(reader, view, userData, sessionStart), expected))
                << reader << ", " << view;
        }
    }

    // Too long for a Joliet record, so that name is a short one.
    MemoryItem& WithShortJolietName(MemoryItem& item) {
        item.jolietName = JolietBytes(item.isoName);
        return item;
    }
};

struct Variant {
    const char* name;
    bool rockRidge;
    bool joliet;
    bool xa;
    std::uint32_t sessionStart;
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class IsoVariant : public IsoReadBack, public testing::WithParamInterface<Variant> {};

TEST_P(IsoVariant, GivesEveryFileBackInEveryView) {
    const Variant variant = GetParam();
    compilation.rockRidge = variant.rockRidge;
    compilation.jolietInfo.useJoliet = variant.joliet;
    compilation.xa = variant.xa;
    compilation.absoluteVolumeSize = true;
    for (const std::size_t size : {0, 1, 2047, 2048, 2049, 65536, 65537, 200'000}) {
        root.AddFile("size " + std::to_string(size) + ".bin", RandomBytes(size, size));
    }
    // A directory and path tables of several sectors.
    for (int i = 0; i < 130; ++i) {
        const std::string number = std::to_string(i);
        root.AddFile("many/" + number + " with a name of some length/f.txt", number).dataList =
            i % 2;
    }
    root.AddFile("a/b/c/d/e/f/g/h/i/j/deep.txt", "deep");
    root.AddFile("Grüße, 世界.txt", "unicode");
    root.AddFile(std::string(60, 'n') + ".txt", "the longest Joliet name");
    root.AddFile("finder.txt", "behind an Apple field").type = 0x54455854;
    root.AddFolder("empty");
    root.AddLink("link", "../a/./b");

    const Bytes image = Image(variant.sessionStart);
    if (variant.rockRidge) ExpectContents(image, IsoView::kRockRidge, variant.sessionStart);
    if (variant.joliet) ExpectContents(image, IsoView::kJoliet, variant.sessionStart);
    ExpectContents(image, IsoView::kPlain, variant.sessionStart);
}

INSTANTIATE_TEST_SUITE_P(Options, IsoVariant,
                         testing::Values(Variant{"All", true, true, false, 0},
                                         Variant{"Plain", false, false, false, 0},
                                         Variant{"JolietXA", false, true, true, 0},
                                         Variant{"AllXA", true, true, true, 0},
                                         Variant{"LaterSession", true, true, false, 1234}),
                         testing::PrintToStringParamName());

TEST_F(IsoReadBack, KeepsNamesOf255BytesInContinuationAreasOverSeveralSectors) {
    for (int length = 100; length <= 255; length += 5) {
        const std::string name = std::to_string(length) + std::string(length - 3, 'x');
        WithShortJolietName(root.AddFile(name, name));
        WithShortJolietName(root.AddFile("folder/" + name, name));
    }
    WithShortJolietName(root.AddFolder(std::string(255, 'd'))).AddFile("inner", "inner");
    for (const bool xa : {false, true}) {
        compilation.xa = xa;
        ExpectContents(Image(), IsoView::kRockRidge);
    }
}

TEST_F(IsoReadBack, KeepsLinkTargetsWhereverTheirEntriesEnd) {
    int number = 0;
    const auto add = [&](const std::string& target) {
        root.AddLink("link" + std::to_string(++number), target);
    };
    for (const char* target : {"/", ".", "..", "/etc/passwd", "../../a/./b"}) add(target);
    for (int length = 240; length <= 255; ++length) {
        add(std::string(length, 'a') + "/../" + std::string(length, 'b') + "/c");
    }
    add(Repeated("../", 300) + "up");
    add(Repeated("step/", 200) + "end");
    // More than a sector of entries.
    add(Repeated("s/", 500) + "end");
    add(Repeated("./", 500) + "end");
    ExpectContents(Image(), IsoView::kRockRidge);
}

}  // namespace
}  // namespace vesk::test
