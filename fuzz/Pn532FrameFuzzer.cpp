// The PN532 emulator's host link: its frame parser fed a random byte stream, and the whole
// emulated board answering that stream. The parser must find the same frames however the
// stream is cut into reads, and the board must only ever send well-formed frames.
#include "FuzzInput.h"
#include "simcard/MifareClassicCard.h"
#include "tools/pn532-emulator/Emulator.h"
#include "tools/pn532-emulator/FrameCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace pn532;

namespace {

using fuzz::require;

bool sameFrames(const std::vector<HostFrame>& a, const std::vector<HostFrame>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const HostFrame& x, const HostFrame& y) {
                          return x.kind == y.kind && x.body == y.body && x.raw == y.raw;
                      });
}

void checkParser(std::span<const std::uint8_t> stream)
{
    FrameParser whole;
    const std::vector<HostFrame> frames = whole.feed(stream);

    // The same stream in reads of 1 to 8 bytes, their sizes taken from the stream itself.
    FrameParser pieces;
    std::vector<HostFrame> pieced;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t size = std::min<std::size_t>(stream[at] % 8 + 1, stream.size() - at);
        for (HostFrame& frame : pieces.feed(stream.subspan(at, size)))
            pieced.push_back(std::move(frame));
        at += size;
    }
    require(sameFrames(frames, pieced));

    // Each frame is a stretch of the stream, in order, and says what its bytes say.
    auto searchFrom = stream.begin();
    for (const HostFrame& frame : frames) {
        const auto found =
            std::search(searchFrom, stream.end(), frame.raw.begin(), frame.raw.end());
        require(found != stream.end() && !frame.raw.empty());
        searchFrom = found + std::ptrdiff_t(frame.raw.size());
        switch (frame.kind) {
        case HostFrame::Kind::WakeUp:
            require(frame.raw == Bytes{0x55});
            break;
        case HostFrame::Kind::Ack:
            require(frame.raw == (Bytes{0x00, 0xFF, 0x00, 0xFF}));
            break;
        case HostFrame::Kind::Nack:
            require(frame.raw == (Bytes{0x00, 0xFF, 0xFF, 0x00}));
            break;
        case HostFrame::Kind::Information:
            require(!frame.body.empty() && frame.body.size() <= 0xFF);
            require(frame.raw.size() == frame.body.size() + 5);
            require(std::equal(frame.body.begin(), frame.body.end(), frame.raw.begin() + 4));
            break;
        case HostFrame::Kind::Extended:
            require(!frame.body.empty() && frame.body.size() <= 0xFFFF);
            require(frame.raw.size() == frame.body.size() + 8);
            break;
        case HostFrame::Kind::Corrupt:
            require(frame.body.empty());
            break;
        }
    }
}

// Everything the board sends is one frame the host's own parser accepts: an ACK, or an
// answer from the chip with intact checksums. No fault is planned, so nothing is held back
// longer than the chip's longest time-out for a silent card and the air time of one command
// (a write's EEPROM time, or a raw frame of the chip's most bytes, is far below 100 ms).
void checkTransmissions(const std::vector<Transmission>& sent)
{
    for (const Transmission& transmission : sent) {
        require(transmission.delay.count() >= 0 &&
                transmission.delay <= std::chrono::microseconds(3'276'800 + 100'000));
        FrameParser parser;
        const std::vector<HostFrame> frames = parser.feed(transmission.bytes);
        require(frames.size() == 1);
        const HostFrame& frame = frames.front();
        if (frame.kind == HostFrame::Kind::Information || frame.kind == HostFrame::Kind::Extended)
            require(frame.body.front() == kChipToHost || frame.body == Bytes{0x7F});
        else
            require(frame.kind == HostFrame::Kind::Ack || frame.kind == HostFrame::Kind::Nack);
    }
}

void checkBoard(std::span<const std::uint8_t> stream)
{
    CardInField card(simcard::MifareClassicCard::deliveryState(), {});
    Emulator board(card, {}, LinkSettings{0, true});
    Clock::time_point now{};
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t size = std::min<std::size_t>(stream[at] % 16 + 1, stream.size() - at);
        checkTransmissions(board.receive(stream.subspan(at, size), now));
        at += size;
        now += std::chrono::milliseconds(stream[at - 1]);
        checkTransmissions(board.tick(now));
    }
    // A search still waiting ends by its deadline at the latest.
    if (const auto deadline = board.nextDeadline())
        checkTransmissions(board.tick(*deadline));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> stream(data, size);
    checkParser(stream);
    checkBoard(stream);
    return 0;
}
