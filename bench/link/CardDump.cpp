// ostrel_link_card_dump: reads the whole card (16 sectors, 64 blocks) with the factory Key A
// through libzelqor, on the reader of ZELQOR_COM1, and writes the 1024 bytes to a file: the
// same job as `nfc-mfclassic r a u <file>`, for the link benchmark to time beside it.
// With --per-sector each sector is read as the data page reads one: card request, key, four
// blocks. With --any-layout the card is read through the calls for every layout, a 4K's 256
// blocks too, and --last-key HEX names the Key A of its last sector.

#include "mifare/HexText.h"
#include "mifare/Layout.h"
#include "mifare/Trailer.h"
#include "mifare/Types.h"
#include "reader/zelqor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

bool readCard(bool perSector, std::vector<std::uint8_t>& card)
{
    card.resize(mifare::kMemorySize);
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
            if (!succeeded(rc_read(std::uint8_t(address), &card[address * mifare::kBlockSize]),
                           "rc_read", sector)) {
                return false;
            }
        }
    }
    return true;
}

const mifare::Layout* layoutWith(std::size_t blocks)
{
    for (const mifare::Layout* layout :
         {&mifare::kClassic1K, &mifare::kClassic4K, &mifare::kClassicMini}) {
        if (layout->blockCount() == blocks) {
            return layout;
        }
    }
    return nullptr;
}

// The card the reader finds, of any layout, each sector opened by its Key A once.
bool readAnyLayout(const mifare::Key& lastKey, std::vector<std::uint8_t>& card)
{
    zelqor_card_layout found{};
    if (!succeeded(zelqor_card_open(0, &found), "zelqor_card_open", 0)) {
        return false;
    }
    const mifare::Layout* layout = layoutWith(found.block_count);
    if (layout == nullptr) {
        return false;
    }
    card.resize(layout->blockCount() * mifare::kBlockSize);
    for (std::size_t sector = 0; sector < layout->sectorCount(); ++sector) {
        const mifare::Key& key =
            sector + 1 == layout->sectorCount() ? lastKey : mifare::kFactoryKey;
        if (!succeeded(zelqor_auth_sector(kTypedKeyA, std::uint8_t(sector), key.data()),
                       "zelqor_auth_sector", int(sector))) {
            return false;
        }
        for (std::size_t block = layout->firstBlockOf(sector); block <= layout->trailerOf(sector);
             ++block) {
            if (!succeeded(
                    zelqor_read_block(std::uint8_t(block), &card[block * mifare::kBlockSize]),
                    "zelqor_read_block", int(sector))) {
                return false;
            }
        }
    }
    return true;
}

struct Arguments
{
    bool perSector = false;
    bool anyLayout = false;
    mifare::Key lastKey = mifare::kFactoryKey;
    std::string file;
};

bool parse(int argc, char** argv, Arguments& arguments)
{
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument == "--per-sector") {
            arguments.perSector = true;
        } else if (argument == "--any-layout") {
            arguments.anyLayout = true;
        } else if (argument == "--last-key" && at + 1 < argc) {
            const auto bytes = mifare::bytesOfHex(argv[++at]);
            if (!bytes || bytes->size() != mifare::kKeySize) {
                return false;
            }
            std::copy(bytes->begin(), bytes->end(), arguments.lastKey.begin());
        } else if (at + 1 == argc) {
            arguments.file = argument;
        } else {
            return false;
        }
    }
    return !arguments.file.empty() && !(arguments.perSector && arguments.anyLayout);
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!parse(argc, argv, arguments)) {
        std::fprintf(stderr, "usage: ostrel_link_card_dump [--per-sector | --any-layout "
                             "[--last-key HEX]] <file>\n");
        return 2;
    }
    std::vector<std::uint8_t> card;
    if (!succeeded(rc_init(1, 115200), "rc_init", 0)) {
        return 1;
    }
    const bool read = arguments.anyLayout ? readAnyLayout(arguments.lastKey, card)
                                          : readCard(arguments.perSector, card);
    rc_exit();
    if (!read) {
        return 1;
    }
    std::FILE* file = std::fopen(arguments.file.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(card.data(), card.size(), 1, file) == 1;
    if (file != nullptr && std::fclose(file) != 0) {
        return 1;
    }
    return written ? 0 : 1;
}
