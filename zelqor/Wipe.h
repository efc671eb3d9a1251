// Clearing key bytes once the call that needed them returns: explicit_bzero, which the
// compiler may not drop as it may a plain fill of memory read no more.
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

namespace zelqor {

template <typename Bytes> void wipe(Bytes& bytes)
{
    static_assert(std::is_trivially_copyable_v<Bytes>);
    ::explicit_bzero(&bytes, sizeof bytes);
}

template <typename Byte> void wipe(std::vector<Byte>& bytes)
{
    ::explicit_bzero(bytes.data(), bytes.size() * sizeof(Byte));
}

} // namespace zelqor
