#include "nfc/Connstring.h"

namespace zelqor::nfc {
namespace {

const std::string kUartPrefix = std::string(kPn532UartDriver) + ":";

} // namespace

std::string connstringOf(const PortTarget& target, std::int32_t baud)
{
    const std::string connstring =
        target.scheme == kSerialScheme ? kUartPrefix + target.address : target.address;
    if (connstring.rfind(kUartPrefix, 0) != 0) {
        return connstring;
    }
    // pn532_uart:<path>[:<speed>]; a path holds no colon.
    const bool hasSpeed = connstring.find(':', kUartPrefix.size()) != std::string::npos;
    return hasSpeed ? connstring : connstring + ":" + std::to_string(baud);
}

std::string serialDeviceOf(const std::string& connstring)
{
    if (connstring.rfind(kUartPrefix, 0) != 0) {
        return {};
    }
    const std::string rest = connstring.substr(kUartPrefix.size());
    return rest.substr(0, rest.find(':'));
}

std::string speedOf(const std::string& connstring)
{
    return connstring.substr(kUartPrefix.size() + serialDeviceOf(connstring).size() + 1);
}

} // namespace zelqor::nfc
