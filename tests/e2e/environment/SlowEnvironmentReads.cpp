// Preloaded into a window's test, widens the moment where the main thread writes the
// environment while another thread reads it: a getenv off the main thread takes the array of
// variables, waits, then walks it; a setenv on the main thread waits first, so that a reader
// woken with it takes the array before the write. A write that does not wait for that reader
// frees the array under it, and MALLOC_PERTURB_ turns the freed array into bad pointers.

#include <dlfcn.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

bool onTheMainThread()
{
    return ::syscall(SYS_gettid) == ::getpid();
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" char* getenv(const char* name) noexcept
{
    static const auto real = next<char* (*)(const char*)>("getenv");
    if (onTheMainThread()) {
        return real(name);
    }
    char** const variables = environ;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t length = ::strlen(name);
    for (char** variable = variables; *variable != nullptr; ++variable) {
        if (::strncmp(*variable, name, length) == 0 && (*variable)[length] == '=') {
            return *variable + length + 1;
        }
    }
    return nullptr;
}

extern "C" int setenv(const char* name, const char* value, int replace) noexcept
{
    static const auto real = next<int (*)(const char*, const char*, int)>("setenv");
    if (onTheMainThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return real(name, value, replace);
}
