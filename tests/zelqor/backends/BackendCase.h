// The backends the library's shared suite runs on, with what each cannot do, and the fixture
// that puts one behind COM1 for a case.
#pragma once

#include "mifare/Trailer.h"
#include "tests/support/ReaderBackend.h"
#include "tests/support/ZelqorCalls.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zelqor_test {

// A card of another type than a MIFARE Classic 1K, as the reader's card options make one.
struct OtherCard
{
    const char* name;
    std::vector<std::string> options;
};

struct BackendCase
{
    // As readerBackendNamed knows it; ctest names the case after it.
    const char* name;
    // The card lives as long as the process (the simulator's), so it takes no options and
    // cannot leave the field; each case puts it back as delivered.
    bool cardOutlivesTheCase = false;
    // Increment and decrement by the reader's own command; else ZELQOR_ERR_NOT_SUPPORTED.
    bool valueCommands = true;
    // rc_card_info has the card's ATQA and SAK (a PC/SC reader shows neither).
    bool atqaAndSak = true;
    // What reaches the card for a request, an authentication and one read: the emulator counts
    // the card's commands, pcsc-card the APDUs (GET DATA, LOAD KEYS, GENERAL AUTHENTICATE,
    // READ BINARY).
    int commandsToFirstRead = 0;
    std::vector<OtherCard> otherCards;
    // rc_auth_timeout shortens the reader's wait for an authentication; else (a PC/SC reader,
    // whose firmware times the card) ZELQOR_ERR_NOT_SUPPORTED.
    bool shortAuthenticationTimeout = true;

    friend void PrintTo(const BackendCase& backend, std::ostream* out) { *out << backend.name; }
};

inline std::vector<BackendCase> everyBackend()
{
    std::vector<BackendCase> backends{{.name = "simulator",
                                       .cardOutlivesTheCase = true,
                                       .valueCommands = true,
                                       .atqaAndSak = true,
                                       .commandsToFirstRead = 0,
                                       .otherCards = {}}};
#ifdef ZELQOR_WITH_LIBNFC
    backends.push_back({.name = "emulator",
                        .cardOutlivesTheCase = false,
                        .valueCommands = true,
                        .atqaAndSak = true,
                        .commandsToFirstRead = 3,
                        .otherCards = {{"Ultralight", {"--atqa", "0044", "--sak", "00"}},
                                       {"Classic 4K", {"--atqa", "0002", "--sak", "18"}},
                                       {"Mini", {"--atqa", "0004", "--sak", "09"}},
                                       {"DESFire", {"--atqa", "0344", "--sak", "20"}},
                                       {"Plus 2K in SL2", {"--atqa", "0004", "--sak", "10"}},
                                       {"SAK 0A", {"--atqa", "0004", "--sak", "0A"}}}});
#endif
#ifdef OSTREL_TEST_PCSC
    for (const PcscReaderFamily& family : kPcscReaderFamilies) {
        backends.push_back({.name = family.backend,
                            .cardOutlivesTheCase = false,
                            .valueCommands = std::string(family.dialect) != "generic",
                            .atqaAndSak = false,
                            .commandsToFirstRead = 4,
                            .otherCards = {{"Ultralight", {"--card", "ultralight"}},
                                           {"Classic 4K", {"--card", "4k"}},
                                           {"Mini", {"--card", "mini"}}},
                            .shortAuthenticationTimeout = false});
    }
#endif
    return backends;
}

// The backends whose card is a new one for each case, which takes options and leaves the field.
inline std::vector<BackendCase> backendsWithTheirOwnCard()
{
    std::vector<BackendCase> backends;
    for (const BackendCase& backend : everyBackend()) {
        if (!backend.cardOutlivesTheCase) {
            backends.push_back(backend);
        }
    }
    return backends;
}

// The end of a case's name in ctest: on_<backend>.
inline std::string onBackend(const BackendCase& backend)
{
    return std::string("on_") + backend.name;
}

inline std::string backendCaseName(const testing::TestParamInfo<BackendCase>& info)
{
    return onBackend(info.param);
}

// The fixture of every case; its parameter names the backend.
class BackendTest : public testing::Test
{
protected:
    virtual const BackendCase& backendCase() const = 0;

    void SetUp() override
    {
        m_backend = readerBackendNamed(backendCase().name);
        ASSERT_NE(m_backend, nullptr) << backendCase().name;
        if (const std::string why = m_backend->unavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }

    void TearDown() override
    {
        rc_exit();
        if (backendCase().cardOutlivesTheCase && !IsSkipped()) {
            restoreDeliveryState();
        }
        if (m_backend) {
            m_backend->detach();
        }
    }

    // The reader with a card made by `cardOptions` behind COM1, connected, and the key memory,
    // which outlives rc_exit, holding the factory keys.
    void connect(std::vector<std::string> cardOptions = {})
    {
        m_backend->setOptions(std::move(cardOptions));
        ASSERT_TRUE(m_backend->attach()) << backendCase().name << ": the reader did not start";
        ASSERT_EQ(rc_init(1, kReaderBaud), ZELQOR_OK);
        ASSERT_NO_FATAL_FAILURE(storeFactoryKeys());
    }

    ReaderBackend& backend() { return *m_backend; }

private:
    static void storeFactoryKeys()
    {
        for (std::uint8_t sector = 0; sector < 16; ++sector) {
            ASSERT_EQ(rc_download_key(0, sector, kFactoryKey.data()), ZELQOR_OK);
            ASSERT_EQ(rc_download_key(1, sector, kFactoryKey.data()), ZELQOR_OK);
        }
    }

    // Every sector back in its delivery state. The cases give a sector no key but the factory
    // key or kOtherKey.
    static void restoreDeliveryState()
    {
        const Bytes16 zeros{};
        ASSERT_EQ(rc_init(1, kReaderBaud), ZELQOR_OK);
        ASSERT_NO_FATAL_FAILURE(storeFactoryKeys());
        for (std::uint8_t sector = 0; sector < 16; ++sector) {
            SCOPED_TRACE(testing::Message() << "restoring sector " << int(sector));
            ASSERT_EQ(findCard(1), ZELQOR_OK);
            if (rc_load_key(2, sector, kFactoryKey.data()) != ZELQOR_OK) {
                ASSERT_EQ(findCard(1), ZELQOR_OK);
                ASSERT_EQ(rc_load_key(2, sector, kOtherKey.data()), ZELQOR_OK);
            }
            const auto trailer = std::uint8_t(sector * 4 + 3);
            for (auto block = std::uint8_t(sector == 0 ? 1 : sector * 4); block < trailer;
                 ++block) {
                ASSERT_EQ(rc_write(block, zeros.data()), ZELQOR_OK) << "block " << int(block);
            }
            ASSERT_EQ(rc_write(trailer, mifare::kFactoryTrailer.data()), ZELQOR_OK);
        }
        rc_exit();
    }

    std::unique_ptr<ReaderBackend> m_backend;
};

// A case run on each backend of a list.
class OnEachBackend : public BackendTest, public testing::WithParamInterface<BackendCase>
{
protected:
    const BackendCase& backendCase() const override { return GetParam(); }
};

} // namespace zelqor_test
