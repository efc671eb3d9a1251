// The write plan of whatever a dump file can say, onto a factory-fresh card whose keys are
// known: the first input byte picks the format and whether permanent trailers are allowed, the
// rest is the file. No plan writes block 0, a trailer with inconsistent access bits, or (unless
// allowed) one whose access bits no key may change again.
#include "FuzzInput.h"
#include "jobs/FileFormats.h"
#include "jobs/WritePlan.h"
#include "mifare/AccessConditions.h"
#include "mifare/Trailer.h"
#include "mifare/Types.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using fuzz::require;

bool accessFrozen(const mifare::AccessBytes& bytes)
{
    const auto condition =
        mifare::AccessConditions::decode(bytes).ofBlock(mifare::kBlocksPerSector - 1);
    return !mifare::trailerWriteAllowed(condition, mifare::TrailerField::AccessBits,
                                        mifare::KeyType::A) &&
           !mifare::trailerWriteAllowed(condition, mifare::TrailerField::AccessBits,
                                        mifare::KeyType::B);
}

void requireSafePlan(const jobs::CardImage& target, bool allowPermanent)
{
    jobs::KeyMap keys;
    for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
        keys.a[sector] = mifare::kFactoryKey;
        keys.b[sector] = mifare::kFactoryKey;
    }
    jobs::PlanOptions options;
    options.allowPermanent = allowPermanent;
    const jobs::WritePlan plan = jobs::planWrite(target, jobs::factoryImage(), keys, options);
    for (const jobs::PlannedBlock& planned : plan.blocks) {
        if (planned.step != jobs::Step::Write) {
            continue;
        }
        require(planned.block != 0 && planned.block < mifare::kBlockCount);
        if (!mifare::isTrailer(planned.block)) {
            continue;
        }
        const mifare::AccessBytes bytes = mifare::accessBytesOf(planned.data);
        require(mifare::AccessConditions::isConsistent(bytes));
        require(allowPermanent || !accessFrozen(bytes));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const auto formats = jobs::dumpFormats();
    const jobs::DumpFormat& format = *formats[(data[0] & 0x7F) % formats.size()];
    const bool allowPermanent = (data[0] & 0x80) != 0;
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    jobs::CardImage target;
    try {
        target = format.parse(content, "input");
    } catch (const jobs::FileError&) {
        return 0;
    }
    requireSafePlan(target, allowPermanent);
    return 0;
}
