#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrel::card {

// Raised when typed text is not the hexadecimal number a command needs. Its message is a code
// page 936 byte string; the guard through which every handler is entered shows it, and the
// command ends there.
class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;

    // The error for `text` (code page 936 bytes) that is not the integer a command needs.
    static ConversionError notAnInteger(std::string_view text)
    {
        // Appended piece by piece: GCC 12 at -O2 warns falsely (-Wrestrict) on operator+ here.
        std::string message = "'";
        message.append(text);
        message.append("' is not a valid integer value");
        return ConversionError(message);
    }
};

} // namespace ostrel::card
