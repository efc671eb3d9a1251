// Writes to this test process's own environment, where the library finds ZELQOR_COM1 and its
// settings at each rc_init. glibc's setenv does not guard a getenv in another thread: it may
// free the array that getenv is walking. A Qt program has such a reader from qExec on (QtTest's
// watchdog thread reads QTEST_FUNCTION_TIMEOUT as a test function begins, while the main thread
// goes on into the test), and Qt reads under a lock of its own; so there a write takes that
// lock too, through qputenv. A program without Qt has no thread that reads the environment
// while a test writes it: the library's PC/SC thread reads it only while the caller waits for
// it.
#pragma once

#ifdef QT_CORE_LIB
#include <QByteArray>
#include <QtGlobal>
#endif

#include <cstdlib>
#include <string>

namespace ostrel::testing {

inline bool setVariable(const char* name, const std::string& value)
{
#ifdef QT_CORE_LIB
    return qputenv(name, QByteArray::fromStdString(value));
#else
    return ::setenv(name, value.c_str(), 1) == 0;
#endif
}

} // namespace ostrel::testing
