#include "WritePlan.h"

#include "AccessRules.h"
#include "Session.h"

#include "mifare/HexText.h"
#include "mifare/ManufacturerBlock.h"

#include <algorithm>

namespace jobs {

void WritePlan::refuse(const Reason& reason)
{
    refusals.push_back(englishOf(reason));
    refusalReasons.push_back(reason);
}

std::size_t WritePlan::writes() const
{
    return std::size_t(std::count_if(blocks.begin(), blocks.end(),
                                     [](const PlannedBlock& b) { return b.step == Step::Write; }));
}

namespace {

using mifare::TrailerField;

PlannedBlock skipped(std::size_t block, const Reason& why)
{
    PlannedBlock planned;
    planned.block = block;
    planned.step = Step::Skip;
    planned.note = englishOf(why);
    planned.reason = why;
    return planned;
}

PlannedBlock unchanged(std::size_t block, const Reason& why = {})
{
    PlannedBlock planned;
    planned.block = block;
    planned.note = englishOf(why);
    planned.reason = why;
    return planned;
}

PlannedBlock written(std::size_t block, const Block& data, KeyType with, const Key& key,
                     const Reason& note)
{
    PlannedBlock planned;
    planned.block = block;
    planned.step = Step::Write;
    planned.data = data;
    planned.with = with;
    planned.key = key;
    planned.note = englishOf(note);
    planned.reason = note;
    return planned;
}

// What the card's trailer lets the keys of the map do in a sector.
struct SectorRights
{
    std::size_t sector = 0;
    Conditions conditions{};
    // The trailer's condition, or -1 where unknown (GCC 12 misjudges an optional here).
    int trailerCondition = -1;
    bool open = false; // the trailer is known, and some key of the map opens the sector
};

SectorRights rightsOf(const CardImage& current, const KeyMap& keys, std::size_t sector)
{
    SectorRights rights;
    rights.sector = sector;
    const auto access = current.accessField(sector);
    if (access && accessConsistent(*access)) {
        rights.conditions = conditionsOf(*access);
        rights.trailerCondition = rights.conditions.back();
    }
    rights.open = rights.trailerCondition >= 0 && (keys.a[sector] || keys.b[sector]);
    return rights;
}

// A Key B that the access bits let be read is data: the card refuses memory access with it.
bool usableKey(const KeyMap& keys, const SectorRights& rights, KeyType type)
{
    if (!keys.of(rights.sector, type)) {
        return false;
    }
    return type == KeyType::A || rights.trailerCondition < 0 ||
           !mifare::keyBReadable(mifare::AccessCondition(rights.trailerCondition));
}

// Fields of a trailer a write changes, for its note and for the key that must write them.
TrailerChange changeOf(const CardImage& current, std::size_t sector, const Block& target)
{
    const std::size_t trailer = current.layout().trailerOf(sector) * mifare::kBlockSize;
    const auto differs = [&](std::size_t offset, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const auto had = current.byte(trailer + offset + i);
            if (!had || *had != target[offset + i]) {
                return true;
            }
        }
        return false;
    };
    return {differs(mifare::kKeyAOffset, mifare::kKeySize),
            differs(mifare::kAccessBitsOffset, AccessField{}.size()),
            differs(mifare::kKeyBOffset, mifare::kKeySize)};
}

// A trailer no plan writes: one that locks its sector at once, or for good without the option.
bool refuses(const TrailerRisk& risk, const PlanOptions& options)
{
    return risk.inconsistent || (risk.permanent() && !options.allowPermanent);
}

// The step of a block that needs no key: unknown in the file, unchanged, block 0, or in a
// sector no known key opens. nullopt for a block to be written.
std::optional<PlannedBlock> settledStep(const CardImage& target, const CardImage& current,
                                        const SectorRights& rights, std::size_t block)
{
    const auto wanted = target.block(block);
    if (!wanted) {
        return target.blockPartlyKnown(block)
                   ? skipped(block, reasonOf(ReasonCode::PartlyUnknown))
                   : unchanged(block, reasonOf(ReasonCode::UnknownInFile));
    }
    if (current.block(block) == wanted) {
        return unchanged(block);
    }
    if (block == mifare::kManufacturerBlock) {
        return skipped(block, reasonOf(ReasonCode::Block0NeverWritten));
    }
    if (!rights.open) {
        return skipped(block, sectorReason(ReasonCode::NoKeyOpensSector, rights.sector));
    }
    return std::nullopt;
}

PlannedBlock planTrailer(const CardImage& current, const KeyMap& keys, const PlanOptions& options,
                         const SectorRights& rights, std::size_t block, const Block& wanted,
                         WritePlan& plan)
{
    const AccessField newAccess = accessFieldIn(wanted);
    const TrailerRisk risk = assessTrailer(newAccess);
    if (refuses(risk, options)) {
        Reason refusal = sectorReason(ReasonCode::TrailerRefused, rights.sector);
        refusal.block = block;
        refusal.access = newAccess;
        refusal.risk = risk;
        plan.refuse(refusal);
        Reason note = reasonOf(ReasonCode::TrailerRiskRefused);
        note.access = newAccess;
        note.risk = risk;
        return skipped(block, note);
    }
    const TrailerChange change = changeOf(current, rights.sector, wanted);
    const mifare::AccessCondition condition = rights.conditions.back();
    const auto may = [condition](bool changes, TrailerField field, KeyType type) {
        return !changes || mifare::trailerWriteAllowed(condition, field, type);
    };
    for (KeyType type : kKeyTypes) {
        if (usableKey(keys, rights, type) && may(change.keyA, TrailerField::KeyA, type) &&
            may(change.access, TrailerField::AccessBits, type) &&
            may(change.keyB, TrailerField::KeyB, type)) {
            return written(block, wanted, type, *keys.of(rights.sector, type),
                           keyReason(ReasonCode::WithKeyChanging, type, change));
        }
    }
    Reason none = reasonOf(ReasonCode::NoKeyWritesTrailer);
    none.change = change;
    return skipped(block, none);
}

// A data block the card's bits forbid every known key to write, but the new trailer lets its
// own key write: it goes after the trailer.
std::optional<PlannedBlock> afterNewTrailer(const CardImage& target, std::size_t sector,
                                            std::size_t block, const Block& wanted)
{
    const mifare::Layout& layout = target.layout();
    const auto trailer = target.block(layout.trailerOf(sector));
    if (!trailer || !accessConsistent(accessFieldIn(*trailer))) {
        return std::nullopt;
    }
    const Conditions conditions = conditionsOf(accessFieldIn(*trailer));
    const std::size_t group = layout.accessGroupOf(sector, block - layout.firstBlockOf(sector));
    for (KeyType type : kKeyTypes) {
        if (type == KeyType::B && mifare::keyBReadable(conditions.back())) {
            continue;
        }
        if (mifare::dataAccessAllowed(conditions[group], mifare::DataOperation::Write, type)) {
            PlannedBlock planned = written(block, wanted, type, mifare::keyOf(*trailer, type),
                                           keyReason(ReasonCode::AfterNewTrailer, type));
            planned.afterTrailer = true;
            return planned;
        }
    }
    return std::nullopt;
}

std::optional<KeyType> dataWriter(const KeyMap& keys, const SectorRights& rights, std::size_t group)
{
    for (KeyType type : kKeyTypes) {
        if (usableKey(keys, rights, type) &&
            mifare::dataAccessAllowed(rights.conditions[group], mifare::DataOperation::Write,
                                      type)) {
            return type;
        }
    }
    return std::nullopt;
}

Reason noWriter()
{
    return reasonOf(ReasonCode::NoKeyWritesBlock);
}

} // namespace

void planSector(const CardImage& target, const CardImage& current, const KeyMap& keys,
                const PlanOptions& options, std::size_t sector, WritePlan& plan)
{
    const mifare::Layout& layout = target.layout();
    const SectorRights rights = rightsOf(current, keys, sector);
    std::vector<PlannedBlock> deferred;
    const std::size_t first = layout.firstBlockOf(sector);
    for (std::size_t block = first; block < first + layout.blocksInSector(sector); ++block) {
        if (auto settled = settledStep(target, current, rights, block)) {
            plan.blocks.push_back(std::move(*settled));
            continue;
        }
        const Block wanted = *target.block(block);
        if (layout.isTrailer(block)) {
            plan.blocks.push_back(planTrailer(current, keys, options, rights, block, wanted, plan));
            continue;
        }
        const std::size_t group = layout.accessGroupOf(sector, block - first);
        if (const auto writer = dataWriter(keys, rights, group)) {
            plan.blocks.push_back(written(block, wanted, *writer, *keys.of(sector, *writer),
                                          keyReason(ReasonCode::WithKey, *writer)));
        } else if (auto later = afterNewTrailer(target, sector, block, wanted)) {
            deferred.push_back(std::move(*later));
        } else {
            plan.blocks.push_back(skipped(block, noWriter()));
        }
    }
    const bool newTrailer = plan.blocks.back().step == Step::Write;
    for (PlannedBlock& later : deferred) {
        plan.blocks.push_back(newTrailer ? later : skipped(later.block, noWriter()));
    }
}

bool mayRefuse(const CardImage& target, const PlanOptions& options)
{
    const mifare::Layout& layout = target.layout();
    for (std::size_t sector = 0; sector < layout.sectorCount(); ++sector) {
        const auto trailer = target.block(layout.trailerOf(sector));
        if (trailer && refuses(assessTrailer(accessFieldIn(*trailer)), options)) {
            return true;
        }
    }
    return false;
}

WritePlan planWrite(const CardImage& target, const CardImage& current, const KeyMap& keys,
                    const PlanOptions& options)
{
    WritePlan plan;
    plan.layout = target.layout();
    for (std::size_t sector = 0; sector < target.layout().sectorCount(); ++sector) {
        planSector(target, current, keys, options, sector, plan);
    }
    return plan;
}

CardImage factoryImage(const mifare::Layout& layout)
{
    CardImage image(layout);
    for (std::size_t block = 1; block < layout.blockCount(); ++block) {
        image.setBlock(block, layout.isTrailer(block) ? mifare::kFactoryTrailer : Block{});
    }
    return image;
}

} // namespace jobs
