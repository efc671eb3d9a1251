// The host side of the link: frames found in any pieces, through wake-up bytes and garbage,
// and frames with bad checksums reported without losing the next one.
#include "tools/pn532-emulator/FrameCodec.h"

#include <gtest/gtest.h>

#include <ostream>

namespace pn532 {
namespace {

using Kind = HostFrame::Kind;

// GetFirmwareVersion and SAMConfiguration as libnfc sends them.
const Bytes kGetFirmwareVersion{0x00, 0x00, 0xFF, 0x02, 0xFE, 0xD4, 0x02, 0x2A, 0x00};
// SAMConfiguration in normal mode: LEN 03 with LCS FD, and DCS 17 because D4+14+01 = E9.
const Bytes kSamConfiguration{0x00, 0x00, 0xFF, 0x03, 0xFD, 0xD4, 0x14, 0x01, 0x17, 0x00};
const Bytes kWakeUp{0x55, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<Kind> kindsOf(const std::vector<HostFrame>& frames)
{
    std::vector<Kind> kinds;
    for (const HostFrame& frame : frames) {
        kinds.push_back(frame.kind);
    }
    return kinds;
}

// A fresh parser each call, so no partial frame is carried over between streams.
std::vector<HostFrame> parseAll(const Bytes& stream)
{
    FrameParser parser;
    return parser.feed(stream);
}

// Every split from 0 to the full length, the empty pieces included. The parser must keep a partial
// frame, or a half-seen preamble, between feeds. The body keeps its TFI D4.
TEST(FrameParser, findsACommandFrameCutAtEveryPoint)
{
    const Bytes stream = join({kWakeUp, kSamConfiguration});
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        FrameParser parser;
        std::vector<HostFrame> frames = parser.feed(std::span(stream).first(cut));
        const std::vector<HostFrame> rest = parser.feed(std::span(stream).subspan(cut));
        frames.insert(frames.end(), rest.begin(), rest.end());
        ASSERT_EQ(kindsOf(frames), (std::vector{Kind::WakeUp, Kind::Information})) << cut;
        EXPECT_EQ(frames[1].body, (Bytes{0xD4, 0x14, 0x01})) << cut;
    }
}

TEST(FrameParser, findsFramesFedOneByteAtATime)
{
    FrameParser parser;
    std::vector<HostFrame> frames;
    for (const std::uint8_t byte : join({kGetFirmwareVersion, kSamConfiguration})) {
        const auto found = parser.feed(std::span(&byte, 1));
        frames.insert(frames.end(), found.begin(), found.end());
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].body, (Bytes{0xD4, 0x02}));
    EXPECT_EQ(frames[1].body, (Bytes{0xD4, 0x14, 0x01}));
}

// The name labels each case in gtest output and, through the lambda below, in the test's own name.
struct StreamCase
{
    const char* name;
    Bytes stream;
    std::vector<Kind> kinds;

    friend std::ostream& operator<<(std::ostream& out, const StreamCase& item)
    {
        return out << item.name;
    }
};

class FrameParserStreams : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(FrameParserStreams, reportsTheFramesInOrder)
{
    EXPECT_EQ(kindsOf(parseAll(GetParam().stream)), GetParam().kinds);
}

// The ACK is 00 00 FF 00 FF 00 and the NACK 00 00 FF FF 00 00. A lone 00 FF start code is enough,
// even without pre- or postamble. LEN plus LCS must be zero modulo 256: 02+FD is FF, so that frame
// is corrupt, and parsing picks up again at the next start code. 55 inside a frame is data:
// D4+55+55 ends in 7E, so DCS 82. FF FF after the start code marks an extended frame, with a
// two-byte length 00 02 and its checksum FE.
INSTANTIATE_TEST_SUITE_P(
    Streams, FrameParserStreams,
    ::testing::Values(
        StreamCase{"ackAndNack",
                   {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
                   {Kind::Ack, Kind::Nack}},
        StreamCase{"garbageBetweenFrames",
                   join({{0x12, 0xFF, 0x34, 0x00},
                         kGetFirmwareVersion,
                         {0xAB, 0xCD, 0xFF},
                         kSamConfiguration}),
                   {Kind::Information, Kind::Information}},
        StreamCase{
            "noPreambleNoPostamble",
            {0x00, 0xFF, 0x02, 0xFE, 0xD4, 0x02, 0x2A, 0x00, 0xFF, 0x02, 0xFE, 0xD4, 0x02, 0x2A},
            {Kind::Information, Kind::Information}},
        StreamCase{
            "wrongDataChecksumThenAGoodFrame",
            join({{0x00, 0x00, 0xFF, 0x02, 0xFE, 0xD4, 0x02, 0x2B, 0x00}, kGetFirmwareVersion}),
            {Kind::Corrupt, Kind::Information}},
        StreamCase{
            "wrongLengthChecksumThenAGoodFrame",
            join({{0x00, 0x00, 0xFF, 0x02, 0xFD, 0xD4, 0x02, 0x2A, 0x00}, kGetFirmwareVersion}),
            {Kind::Corrupt, Kind::Information}},
        StreamCase{"wakeUpBetweenFrames",
                   join({kGetFirmwareVersion, kWakeUp, kGetFirmwareVersion}),
                   {Kind::Information, Kind::WakeUp, Kind::Information}},
        StreamCase{"wakeUpValueInsideAFrameIsData",
                   {0x00, 0x00, 0xFF, 0x03, 0xFD, 0xD4, 0x55, 0x55, 0x82, 0x00},
                   {Kind::Information}},
        StreamCase{"extendedFrame",
                   {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0xFE, 0xD4, 0x02, 0x2A, 0x00},
                   {Kind::Extended}},
        StreamCase{"extendedFrameWithBadLengthChecksum",
                   join({{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0xFD}, kGetFirmwareVersion}),
                   {Kind::Corrupt, Kind::Information}}),
    [](const auto& info) { return info.param.name; });

// The raw bytes run from the 00 FF start code through the DCS; the leading 00 and the postamble
// are left out.
TEST(FrameParser, keepsTheFrameAsItCameForTheLog)
{
    const std::vector<HostFrame> frames = parseAll(kGetFirmwareVersion);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].raw, (Bytes{0x00, 0xFF, 0x02, 0xFE, 0xD4, 0x02, 0x2A}));
}

// The application error frame carries the single byte 7F: LEN 01, LCS FF, DCS 81. informationFrame
// puts the chip's TFI D5 in front of the data.
TEST(FrameBuilders, buildTheFramesTheHostChecks)
{
    EXPECT_EQ(ackFrame(), (Bytes{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(nackFrame(), (Bytes{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(applicationErrorFrame(), (Bytes{0x00, 0x00, 0xFF, 0x01, 0xFF, 0x7F, 0x81, 0x00}));
    EXPECT_EQ(informationFrame(Bytes{0x15}),
              (Bytes{0x00, 0x00, 0xFF, 0x02, 0xFE, 0xD5, 0x15, 0x16, 0x00}));
    EXPECT_EQ(
        informationFrame(Bytes{0x03, 0x32, 0x01, 0x06, 0x07}),
        (Bytes{0x00, 0x00, 0xFF, 0x06, 0xFA, 0xD5, 0x03, 0x32, 0x01, 0x06, 0x07, 0xE8, 0x00}));
}

// 300 data bytes plus the TFI make 301, which is 01 2D, so LCS is D2 (01+2D = 2E). The size adds 8
// header bytes, the body, the DCS and the postamble.
TEST(FrameBuilders, useTheExtendedFrameForLongData)
{
    const Bytes frame = informationFrame(Bytes(300, 0x11));
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 8),
              (Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x2D, 0xD2}));
    EXPECT_EQ(frame.size(), 8u + 301u + 2u);
}

TEST(FrameBuilders, aBuiltFrameParsesBackToItsData)
{
    Bytes data{0x4B, 0x01, 0x01, 0x00, 0x04, 0x08, 0x04, 0x0A, 0x1B, 0x2C, 0x3D};
    Bytes frame = informationFrame(data);
    // The parser reads host frames; give this one the host's TFI to compare the rest.
    frame[5] = kHostToChip;
    // The same TFI swap as in EmulatorTest's hostFrame; the body keeps the TFI, so the data is
    // compared from index 1.
    frame[frame.size() - 2] = std::uint8_t(frame[frame.size() - 2] + kChipToHost - kHostToChip);
    const std::vector<HostFrame> frames = parseAll(frame);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].kind, Kind::Information);
    EXPECT_EQ(Bytes(frames[0].body.begin() + 1, frames[0].body.end()), data);
}

} // namespace
} // namespace pn532
