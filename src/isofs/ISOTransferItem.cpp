// The life of the ISO item: preparing, moving and ending it.
#include "isofs/ISOTransferItem.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/ISO9660Generator.h"
#include "common/Phase.h"
#include "isofs/ISOErrors.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kFirstAddress{kISOSource, 3312};
constexpr ErrorOrigin kPrepareFailed{kISOSource, 3407};
constexpr ErrorOrigin kCannotMove{kISOSource, 3318};

// Asks the recorder of the first setting alone. Null settings, an empty list or a null recorder
// leave kMediumNotYetKnown.
DISC_MEDIA_TYPE MediumOfFirstRecorder(const CTransferSettings* settings) {
    DISC_MEDIA_TYPE type = kMediumNotYetKnown;
    if (settings && settings->GetSize() > 0 && (*settings)[0].recorder) {
        (*settings)[0].recorder->GetMediumType(0, type, 0);
    }
    return type;
}

// Prepare passes the result on as the layout's alignment. Recorders with units of 32768 and 65536
// bytes give 65536.
std::uint32_t LargestWriteUnit(const CTransferSettings* settings) {
    constexpr int kWriteUnitProperty = 188;
    if (!settings) return kSectorSize;
    std::uint32_t largest = 0;
    for (int i = 0; i < settings->GetSize(); ++i) {
        if (CRecorder* recorder = (*settings)[i].recorder) {
            largest =
                std::max(largest, recorder->GetWriteUnitBytes(kWriteUnitProperty, kSectorSize, 0));
        }
    }
    return largest;
}

// The start sector is left out: a fork that moved from sector 1000 to 2000 still compares equal,
// which lets RePrepare keep the cache. Files are compared by pointer, not by what they hold.
bool HaveSameContents(const PlacedFork& a, const PlacedFork& b) {
    return a.file == b.file && a.type == b.type && a.length == b.length;
}

}  // namespace

CISOTransferItem::CISOTransferItem() { CISOTransferItem::SetCDPos(0); }

CISOTransferItem::~CISOTransferItem() { ClearupBuildISO(); }

int CISOTransferItem::Prepare(CProgress& hostProgress, CCompilation& source,
                              const CTransferSettings* settings, unsigned long initialSectors) {
    if (!source.IsItem(kISO9660CompilationKind)) return -1;

    ClearupBuildISO();
    progress = &hostProgress;
    transferSettings = settings;
    compilation = isoCompilation = &static_item_cast<CISO9660Compilation>(source);
    // Needs isoCompilation and transferSettings from the lines above, and sets the fields that the
    // layout works from.
    ReadCompilation();
    const bool rewrites = isoCompilation->GetNextWritableAddress() != 0;
    LinkReWriteItem(rewrites);
    extraBytes = LengthOfMoreVirtualStuff();
    // Logged ahead of the clamp, so the log has the raw value: a start of -150 appears as -150
    // (0xFFFFFF6A), and the layout then begins at 0.
    ReportISOError<CISO9660GeneratorDummyFirstWriteAddrError>(kFirstAddress, isoInfo.startSector);
    isoInfo.startSector = std::max(isoInfo.startSector, 0);

    int result = ISOGeneratorStart(initialSectors, LargestWriteUnit(settings));
    // The progress object is held only while the layout runs. RePrepare passes a local one, to
    // which this pointer would dangle afterwards.
    progress = nullptr;
    if (result == 0) result = FinishPrepare(volumeBytes / kSectorSize);
    if (result == 0) {
        // FinishPrepare has set totalSectors by now. A refused or cancelled size becomes result 1
        // and takes the failure path below; other verdicts go on.
        const int verdict = isoCompilation->SetImageSize(totalSectors);
        result = verdict == CISO9660Compilation::kSizeRefused ||
                 verdict == CISO9660Compilation::kSizeCancelled;
    }
    if (result != 0) {
        ClearupBuildISO();
        ReportISOError<CISO9660GeneratorPrepareFailedError>(kPrepareFailed);
        return result;
    }

    if (rewrites) {
        // The jobs refer to these lists, so they are handed over only once the layout has
        // succeeded, and ClearupBuildISO withdraws them before it frees the lists.
        for (const SectorList* list :
             {&msInfoSectors, &pvdSectors, &bootRecordSectors, &svdSectors, &vdtSectors}) {
            reWriteItem->AddWriteJob(list);
        }
    }
    // Set last: until then Write returns -1, and a SetCDPos during the layout cannot start a
    // nested RePrepare.
    prepared = 1;
    return 0;
}

void CISOTransferItem::ReadCompilation() {
    placeHolderCount = std::max(isoCompilation->GetPlaceHolderSectorCount(), 0);
    isoCompilation->GetISOInfo(isoInfo = {});
    isoCompilation->GetJolietInfo(jolietInfo = {});
    mediumType = MediumOfFirstRecorder(transferSettings);
    procRec = {0, firstData_proxy, progressedHFS_proxy, this};
    gmtOffset = isoInfo.gmtOffset;
    xaMode = isoCompilation->IsXA() != 0;

    const int udfMode = UDFMode();
    // Both the UDF mode and one of these two media are needed for a start at 0. Otherwise the
    // session starts at the track's position.
    const bool startsAtZero =
        udfMode == CUDFCompilation::kUDFFromSectorZero &&
        (mediumType == kMediumRewrittenInPlaceA || mediumType == kMediumRewrittenInPlaceB);
    isoInfo.startSector = startsAtZero ? 0 : static_cast<std::int32_t>(GetCDPos());

    const bool hasUDF = udfMode != CUDFCompilation::kNoUDF;
    cReservedSystemUseArea = hasUDF ? sizeof(ReservedSystemUseField) : 0;
    // There are three cases: -1 without Rock Ridge, 0 with it, and the size of the XA extension
    // with both. A UDF mode turns Rock Ridge off. xaMode must be set before this.
    suspSkip = kNoRockRidge;
    if (isoCompilation->IsRockRidge() && !hasUDF) suspSkip = xaMode ? sizeof(CXAExtension) : 0;
}

int CISOTransferItem::UDFMode() const {
    if (!isoCompilation->IsItem(kHybridCompilationKind)) return CUDFCompilation::kNoUDF;
    return static_item_cast<CUDFCompilation>(*isoCompilation).GetUDFMode();
}

bool CISOTransferItem::HasEnhancedNames(NameType type) const {
    return jolietInfo.useEnhancedDescriptor && type == CFileSystemNameBuffer::kISO9660;
}

// The rewrite item follows this one directly, and only for a compilation that asks for it: on any
// other medium it would write over the start of the first session.
void CISOTransferItem::LinkReWriteItem(bool wanted) {
    // The link is read from the chain itself, since SetNextTItem may have replaced nextItem after
    // the last preparation.
    const bool linked = reWriteItem && nextItem == reWriteItem.get();
    if (wanted && !linked) {
        if (!reWriteItem) {
            reWriteItem = std::make_unique<CISOReWriteTransferItem>(kSystemAreaSectors);
        }
        // If B was next, the chain becomes this item, the rewrite item, B. Unlinking leads
        // straight to B again and keeps the object for a later link.
        reWriteItem->SetNextTItem(std::exchange(nextItem, reWriteItem.get()));
    } else if (linked && !wanted) {
        nextItem = reWriteItem->GetNext();
    }
}

int CISOTransferItem::FinishPrepare(std::uint32_t sectors) {
    // Write pads the session with zeros up to this count.
    totalSectors = static_cast<std::int32_t>(sectors);
    const TRACKMODE plainMode =
        isoCompilation->IsXA() ? TRM_DATA_MODE2_FORM1_NOSUB : TRM_DATA_MODE1;
    DescribeDataTrack(xaMode ? TRM_DATA_MODE2_2336 : plainMode, TRACKINFO::kStandardPregap,
                      sectors);
    return 0;
}

int CISOTransferItem::End(CProgress* hostProgress) {
    const CPhase phase(hostProgress, kPhaseEndingISO);
    ClearupBuildISO();
    // transferSettings stays set, because RePrepare hands it to Prepare after this call.
    isoCompilation = nullptr;
    return 0;
}

void CISOTransferItem::ClearupBuildISO() {
    // Both workers read what is freed here.
    CTransferWriteItem::Close();
    if (reWriteItem) reWriteItem->ForgetWriteJobs();

    prepared = 0;
    cacheValid = 0;
    sectorMap.reset();
    subHeaderMap = nullptr;
    m_subHeaders.reset();
    for (SectorList* list : ListsInDiscOrder()) DisposeSectorList(*list);
    isoRootRockRidge.reset();
    jolietRootRockRidge.reset();
    isoTree.reset();
    jolietTree.reset();
    // Assigning a fresh vector gives up the storage too, which clear() would keep.
    m_dataFiles = std::vector<CFileItem*>();
    m_dataFilesByAddress = std::vector<CFileItem*>();
    m_forks = std::vector<PlacedFork>();
    if (bootImageItem) bootImageItem->ForgetHostFile();
    bootImageItem.reset();
}

// writeISO sends the lists in this order and ClearupBuildISO frees them through it. A new list
// must be added here, at the place that the startOf functions give it.
std::array<SectorList*, 13> CISOTransferItem::ListsInDiscOrder() {
    return {&msInfoSectors,     &pvdSectors,         &bootRecordSectors,  &svdSectors,
            &vdtSectors,        &placeHolderSectors, &bootCatalogSectors, &isoDirSectors,
            &isoLPathSectors,   &isoMPathSectors,    &jolietDirSectors,   &jolietLPathSectors,
            &jolietMPathSectors};
}

int CISOTransferItem::RePrepare() {
    if (!prepared) return 1;

    CTransferWriteItem::Close();
    // End clears isoCompilation, m_forks and cacheValid, so all three are saved first.
    CISO9660Compilation& source = *isoCompilation;
    const std::vector<PlacedFork> cachedForks = m_forks;
    const bool hadCache = cacheValid;
    End(nullptr);
    CDummyProgress silent;
    if (int result = Prepare(silent, source, transferSettings, kInitialSectors)) {
        // Those who ask for this have no result to give to the host.
        ReportFailure(
            "The image cannot be laid out anew for a track at sector " + std::to_string(GetCDPos()),
            kCannotMove);
        return result;
    }
    // What the cache holds does not depend on where the session lies.
    cacheValid = hadCache && std::ranges::equal(cachedForks, m_forks, HaveSameContents);
    return 0;
}

void CISOTransferItem::SetCDPos(std::uint32_t sector) {
    const bool moves = CTransferItem::CDPosAvailable() && sector != CTransferItem::GetCDPos();
    CTransferItem::SetCDPos(sector);
    // Comes after the new sector is stored, because ReadCompilation gets it through GetCDPos. For
    // an item that is not prepared, RePrepare returns at once.
    if (moves) RePrepare();
}

void CISOTransferItem::SetMediumType(DISC_MEDIA_TYPE type, int& result) {
    result = 0;
    if (type == mediumType) return;
    CTransferWriteItem::Close();
    mediumType = type;
    RePrepare();
}

void CISOTransferItem::SetNumCopy(unsigned int /*copy*/) {
    if (compilation) compilation->OnSetNumCopy();
}

int CISOTransferItem::SetIndex0Length(unsigned long sectors) {
    m_trackInfo.indexLength[0] = sectors;
    return 1;
}

}  // namespace vesk
