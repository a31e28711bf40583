/*
 * Gives tests a uniquely named folder that lives as long as its TempDir object, plus helpers that
 * read and write whole files as raw bytes.
 */
#pragma once
// A fresh folder per test under the system temp folder, removed with its contents afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace sktest {

class TempDir {
public:
    TempDir() {
        std::string base = std::filesystem::temp_directory_path().string() + "/skarvel-services-XXXXXX";
        // mkdtemp fills in the X characters in place, hence the writable buffer; on failure m_path
        // stays empty.
        if (char* made = ::mkdtemp(base.data())) {
            m_path = made;
        }
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing out of the destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy would remove the same folder twice.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace sktest
