#pragma once

#include <memory>
#include <string>

#include "host/image/BootImage.h"
#include "host/image/ImageCommand.h"
#include "host/image/SourceTree.h"
#include "vesk/Compilation.h"

namespace vesk {

// SOURCE and the options, as the generators ask for them.
class CFolderCompilation final : public CUDFCompilation {
public:
    // Reads the boot image's and the tree's attributes, and fails as their classes do. The options
    // must outlive the object.
    explicit CFolderCompilation(const ImageOptions& options);

    CSourceTree& Tree() { return m_tree; }
    // The bytes of the boot image, 0 without one.
    long long BootImageLength() const { return m_boot ? m_boot->Length() : 0; }

    const char* Name() override { return m_options.source.c_str(); }
    CFileItem* GetRootItem() override { return &m_tree.Root(); }
    CFileItem* GetFirstDataItem1() override { return m_tree.FirstFile(); }
    int OnHybridISOPrepare() override;

    void GetISOInfo(ISOInfoRec& info) override;
    void GetJolietInfo(JolietInfoRec& info) override;
    int IsRockRidge() override { return m_options.HasRockRidge(); }
    int IsXA() override { return m_options.xa; }
    int IsSectorAlignedLayout() override { return m_options.sectorAligned; }

    const unsigned char* GetBootCatalog() override { return m_boot ? m_boot->Catalog() : nullptr; }
    PFile* GetBootImageFile() override { return m_boot ? m_boot->File() : nullptr; }
    const char* GetBootMessage() override { return m_boot ? m_boot->Message() : nullptr; }

    // The output stands for the whole medium, and its readers count from its start.
    int IsAbsoluteVolumeSize() override { return 1; }
    std::uint32_t GetNextWritableAddress() override { return m_options.nextWritable; }

private:
    const ImageOptions& m_options;
    std::string m_isoLabel;
    std::string m_jolietLabelBytes;
    CConstFileSystemNameBuffer m_jolietLabel;
    std::unique_ptr<CBootImage> m_boot;
    CSourceTree m_tree;
};

}  // namespace vesk
