// A file under the temporary directory that is removed when the test is done with it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zelqor::fixtures {

class TempFile
{
public:
    explicit TempFile(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 ("zelqor-" + std::to_string(::getpid()) + "-" + name))
    {}
    ~TempFile()
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void write(const std::vector<std::uint8_t>& bytes) const
    {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good()) << m_path;
    }

    std::string path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

} // namespace zelqor::fixtures
