// ostrel_link_card_dump: reads the whole card (16 sectors, 64 blocks) with the factory Key A
// through libzelqor, on the reader of ZELQOR_COM1, and writes the 1024 bytes to a file: the
// same job as `nfc-mfclassic r a u <file>`, for the link benchmark to time beside it.
// With --per-sector each sector is read as the data page reads one: card request, key, four
// blocks.

#include "mifare/Trailer.h"
#include "mifare/Types.h"
#include "reader/zelqor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint8_t kTypedKeyA = 2;

bool succeeded(std::int16_t status, const char* call, int sector)
{
    if (status != ZELQOR_OK) {
        std::fprintf(stderr, "ostrel_link_card_dump: %s, sector %d: %s\n", call, sector,
                     zelqor_status_text(status));
    }
    return status == ZELQOR_OK;
}

bool readCard(bool perSector, std::uint8_t (&card)[mifare::kMemorySize])
{
    std::uint32_t serial = 0;
    if (!perSector && !succeeded(rc_card(0, &serial), "rc_card", 0)) {
        return false;
    }
    for (int sector = 0; sector < int(mifare::kSectorCount); ++sector) {
        if (perSector && !succeeded(rc_card(0, &serial), "rc_card", sector)) {
            return false;
        }
        if (!succeeded(rc_load_key(kTypedKeyA, std::uint8_t(sector), mifare::kFactoryKey.data()),
                       "rc_load_key", sector)) {
            return false;
        }
        const std::size_t first = mifare::kClassic1K.firstBlockOf(std::size_t(sector));
        for (std::size_t address = first; address <= mifare::trailerOf(std::size_t(sector));
             ++address) {
            if (!succeeded(rc_read(std::uint8_t(address), card + address * mifare::kBlockSize),
                           "rc_read", sector)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool perSector = argc == 3 && std::strcmp(argv[1], "--per-sector") == 0;
    if (argc != 2 && !perSector) {
        std::fprintf(stderr, "usage: ostrel_link_card_dump [--per-sector] <file>\n");
        return 2;
    }
    std::uint8_t card[mifare::kMemorySize] = {};
    if (!succeeded(rc_init(1, 115200), "rc_init", 0)) {
        return 1;
    }
    const bool read = readCard(perSector, card);
    rc_exit();
    if (!read) {
        return 1;
    }
    std::FILE* file = std::fopen(argv[argc - 1], "wb");
    const bool written = file != nullptr && std::fwrite(card, sizeof card, 1, file) == 1;
    if (file != nullptr && std::fclose(file) != 0) {
        return 1;
    }
    return written ? 0 : 1;
}
