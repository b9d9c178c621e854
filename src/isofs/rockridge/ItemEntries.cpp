// The Rock Ridge entries of an item that has attributes of its own.
#include <algorithm>

#include "isofs/rockridge/GenRockRidgeInfo.h"

namespace vesk {
namespace {

using LinkStep = CRockRidgeInfo::LinkComponent;

std::uint8_t FlagsOfName(char type) {
    switch (type) {
        case CRockRidgeInfo::kNameCurrent:
            return SuspNM::kCurrent;
        case CRockRidgeInfo::kNameParent:
            return SuspNM::kParent;
        case CRockRidgeInfo::kNameHost:
            return SuspNM::kHost;
        default:
            return 0;
    }
}

std::uint8_t FlagsOfStep(LinkStep::Type type) {
    switch (type) {
        case LinkStep::kCurrent:
            return SuspSL_Component::kCurrent;
        case LinkStep::kParent:
            return SuspSL_Component::kParent;
        case LinkStep::kRoot:
            return SuspSL_Component::kRoot;
        case LinkStep::kVolumeRoot:
            return SuspSL_Component::kVolumeRoot;
        case LinkStep::kHost:
            return SuspSL_Component::kHost;
        default:
            return 0;
    }
}

// Takes at most `size` characters off the front of the text.
std::string_view TakePiece(std::string_view& text, std::size_t size) {
    const std::string_view piece = text.substr(0, size);
    text.remove_prefix(piece.size());
    return piece;
}

// Some readers join the SL entries of a link without a slash. So an entry never ends between two
// steps: it ends with this empty first piece of the next step.
constexpr SuspSL_Component kStepGoesOn{"", SuspSL_Component::kContinue};

bool EndsStep(const SuspSL_Component& piece) {
    return !(piece.flags & SuspSL_Component::kContinue);
}

// The steps in pieces, each of which fits into an entry together with what may have to end that.
std::vector<SuspSL_Component> PiecesOf(const LinkStep* step) {
    constexpr std::size_t kLongest = SuspSL_Component::kLongestText;
    constexpr std::size_t kLongestBeforeStep = kLongest - SuspSL_Component::kHeaderSize;
    std::vector<SuspSL_Component> pieces;
    for (; step->type != LinkStep::kEnd; ++step) {
        const bool isLast = step[1].type == LinkStep::kEnd;
        std::string_view text = step->text ? step->text : "";
        do {
            const bool endsBeforeStep = !isLast && text.size() <= kLongest;
            const auto piece = TakePiece(text, endsBeforeStep ? kLongestBeforeStep : kLongest);
            const std::uint8_t goesOn = text.empty() ? 0 : SuspSL_Component::kContinue;
            pieces.push_back({piece, static_cast<std::uint8_t>(FlagsOfStep(step->type) | goesOn)});
        } while (!text.empty());
    }
    return pieces;
}

}  // namespace

GenRockRidgeInfo_Real::GenRockRidgeInfo_Real(DirRcd* record, int skip, std::int8_t gmtOffset,
                                             SUSPManager* manager, const CRockRidgeInfo& info,
                                             int links)
    : GenRockRidgeInfo(record, skip, manager) {
    BuildAlternateName(info);
    BuildAttributes(info, links, gmtOffset);
    if (long long size = 0; info.GetSparseFileSize(&size)) AddSUSPRecord(SuspSF(size));
}

void GenRockRidgeInfo_Real::BuildAlternateName(const CRockRidgeInfo& info) {
    const char* type = nullptr;
    const char* texts = info.GetAlternateName(&type);
    if (!texts || !type) return;

    for (; *type; ++type) {
        if (*type == CRockRidgeInfo::kNameText) {
            const std::string_view text = texts;
            AddNameText(text, /*isLast=*/!type[1]);
            texts += text.size() + 1;
        } else {
            AddSUSPRecord(SuspNM("", FlagsOfName(*type)));
        }
    }
}

void GenRockRidgeInfo_Real::AddNameText(std::string_view text, bool isLast) {
    while (!text.empty()) {
        const std::string_view piece = TakePiece(text, SuspNM::kLongestText);
        AddSUSPRecord(SuspNM(piece, text.empty() && isLast ? 0 : SuspNM::kContinue));
    }
}

void GenRockRidgeInfo_Real::BuildAttributes(const CRockRidgeInfo& info, int links,
                                            std::int8_t gmtOffset) {
    AddAttributes(&info, links);
    if (const LinkStep* steps = info.GetSymLinkComponents()) AddLinkTarget(steps);
    if (const std::uint64_t device = info.GetDevice()) AddSUSPRecord(SuspPN(device));
    AddTimeStamps(info, gmtOffset);
}

void GenRockRidgeInfo_Real::AddLinkTarget(const LinkStep* steps) {
    const std::vector<SuspSL_Component> pieces = PiecesOf(steps);
    std::vector<SuspSL_Component> collected;
    for (const SuspSL_Component& piece : pieces) {
        const bool stepFollows = EndsStep(piece) && &piece != &pieces.back();
        const std::size_t needed = SuspSL::GetComponentListSize({&piece, 1}) +
                                   (stepFollows ? SuspSL_Component::kHeaderSize : 0);
        if (SuspSL::GetComponentListSize(collected) + needed > SuspSL::kLongestComponentList) {
            if (EndsStep(collected.back())) collected.push_back(kStepGoesOn);
            AddSUSPRecord(SuspSL(collected, SuspSL::kContinue));
            collected.clear();
        }
        collected.push_back(piece);
    }
    if (!collected.empty()) AddSUSPRecord(SuspSL(collected, 0));
}

void GenRockRidgeInfo_Real::AddTimeStamps(const CRockRidgeInfo& info, std::int8_t gmtOffset) {
    std::uint8_t flags = info.GetTimeStampFlags();
    std::tm times[CRockRidgeInfo::kTimeStampCount];
    int count = 0;
    for (int index = 0; index < CRockRidgeInfo::kTimeStampCount; ++index) {
        const int bit = 1 << index;
        if (flags & bit && info.GetTimeStamp(index, &times[count])) {
            ++count;
        } else {
            flags &= ~bit;
        }
    }
    if (count > 0) AddSUSPRecord(SuspTF(flags, gmtOffset, times));
}

}  // namespace vesk
