// The write plan: what writing a file onto a card takes, block by block, checked before the first
// byte goes to the card. A trailer that would lock a sector by accident refuses the whole plan.
#pragma once

#include "CardImage.h"
#include "KeyFiles.h"
#include "Reason.h"

#include <string>
#include <vector>

namespace jobs {

enum class Step
{
    Write,
    Unchanged,
    Skip
};

struct PlannedBlock
{
    std::size_t block = 0;
    Step step = Step::Unchanged;
    Block data{};
    KeyType with = KeyType::A;
    Key key{};
    std::string note; // why skipped, or what a trailer write changes: englishOf(reason)
    Reason reason{};
    // Written after its trailer, with the new trailer's key: the old bits let no key write it.
    bool afterTrailer = false;
};

struct WritePlan
{
    std::vector<PlannedBlock> blocks;   // sector by sector, data blocks before their trailer
    std::vector<std::string> refusals;  // one line each; a refused plan writes nothing
    std::vector<Reason> refusalReasons; // the same, one each, where refuse() added them
    mifare::Layout layout = mifare::kClassic1K; // the target's
    bool refused() const { return !refusals.empty(); }
    void refuse(const Reason& reason);
    std::size_t writes() const;
};

struct PlanOptions
{
    bool allowPermanent = false;
};

// What writing `target` onto a card that holds `current` takes, with the keys of `keys`.
WritePlan planWrite(const CardImage& target, const CardImage& current, const KeyMap& keys,
                    const PlanOptions& options);

// Adds one sector's blocks to `plan`, and the refusals of its new trailer: planWrite does it for
// every sector, the restore a sector at a time.
void planSector(const CardImage& target, const CardImage& current, const KeyMap& keys,
                const PlanOptions& options, std::size_t sector, WritePlan& plan);

// Whether a plan towards `target` could be refused on some card: a trailer of the file that
// would be refused if it differed from the card's.
bool mayRefuse(const CardImage& target, const PlanOptions& options);

// Zeroed data blocks and factory trailers in every sector whose keys are known.
CardImage factoryImage(const mifare::Layout& layout = mifare::kClassic1K);

} // namespace jobs
