#pragma once

#include <stdexcept>
#include <string>

// Raised when typed text is not the hexadecimal number a command needs. Its message is a code
// page 936 byte string; the application's event-loop guard shows it and the command ends there.
class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
