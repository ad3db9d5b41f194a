// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <string>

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

private:
    std::string root_;
};

}  // namespace moze::test
