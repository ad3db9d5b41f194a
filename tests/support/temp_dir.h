// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <string>
#include <vector>

namespace moze::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &root() const { return root_; }
    // root/name, in the system's spelling.
    std::string path(const std::string &name) const;
    // The names of everything below root, relative to it.
    std::vector<std::string> entries() const;

private:
    std::string root_;
};

}  // namespace moze::test
