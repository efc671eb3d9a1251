#include "FrameLog.h"

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace bench {

std::vector<LoggedFrame> FrameLogReader::next()
{
    std::vector<LoggedFrame> frames;
    const double deadline = bench::monotonicSeconds() + 1;
    for (;;) {
        frames = parse();
        const auto fromHost = std::count_if(frames.begin(), frames.end(),
                                            [](const LoggedFrame& f) { return f.fromHost; });
        const auto replies = static_cast<long>(frames.size()) - fromHost;
        if (replies >= 2 * fromHost || bench::monotonicSeconds() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_offset += m_parsedBytes;
    return frames;
}

std::vector<LoggedFrame> FrameLogReader::parse()
{
    std::vector<LoggedFrame> frames;
    std::ifstream log(m_path, std::ios::binary);
    log.seekg(static_cast<std::streamoff>(m_offset));
    m_parsedBytes = 0;
    std::string line;
    while (std::getline(log, line)) {
        if (log.eof()) {
            break; // a line still being written
        }
        m_parsedBytes += line.size() + 1;
        std::istringstream fields(line);
        LoggedFrame frame;
        std::string direction, byte;
        fields >> frame.seconds >> direction;
        std::vector<int> bytes;
        while (fields >> byte) {
            bytes.push_back(std::stoi(byte, nullptr, 16));
        }
        frame.bytes = static_cast<int>(bytes.size());
        frame.fromHost = direction == "in";
        // 00 FF LEN LCS D4 code, or 00 FF FF FF LENm LENl LCS D4 code.
        const std::size_t codeAt = bytes.size() > 3 && bytes[2] == 0xFF && bytes[3] == 0xFF ? 8 : 5;
        if (frame.fromHost && bytes.size() > codeAt) {
            frame.code = bytes[codeAt];
        }
        // The log shows a host frame from its start code to its last checksum; the wire
        // adds the preamble and postamble bytes.
        if (frame.fromHost) {
            frame.bytes += 2;
        }
        frames.push_back(frame);
    }
    return frames;
}

} // namespace bench
