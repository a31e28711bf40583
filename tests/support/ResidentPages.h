#pragma once
// How much of a mapped file this process holds in memory now: the resident kilobytes of its mappings of
// the file, read from /proc/self/smaps. Lets a test see pages given back to the system.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sktest {

inline long residentKb(const std::string& path) {
    const std::string wanted = std::filesystem::canonical(path).string();
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inFile = false;
    long kb = 0;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') < line.find(' ')) {
            // "start-end perms offset dev inode   path"
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode, name;
            fields >> range >> perms >> offset >> dev >> inode;
            std::getline(fields >> std::ws, name);
            inFile = name == wanted;
        } else if (inFile && line.rfind("Rss:", 0) == 0) {
            kb += std::stol(line.substr(4));
        }
    }
    return kb;
}

} // namespace sktest
