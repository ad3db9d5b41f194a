/*
 * Makes a uniquely named directory under the system's temporary directory and deletes the whole
 * tree on destruction. The constructor settles root_, and path() and entries() work from it.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace moze::test {
namespace {
std::atomic<unsigned> g_serial{0};
}

TempDir::TempDir() {
    namespace fs = std::filesystem;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        const fs::path candidate =
            fs::temp_directory_path() / ("moze-" + std::to_string(stamp) + "-" + std::to_string(g_serial++));
        std::error_code error;
        // False when the directory already exists, so one left by another run is not adopted; the
        // next round tries the next serial number.
        if (fs::create_directory(candidate, error)) {
            root_ = candidate.string();
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code error;
    // With an error code given, a failed removal is not thrown out of the destructor.
    std::filesystem::remove_all(root_, error);
}

std::string TempDir::path(const std::string &name) const {
    return (std::filesystem::path(root_) / std::filesystem::path(name).make_preferred()).string();
}

std::vector<std::string> TempDir::entries() const {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root_, error); it != fs::recursive_directory_iterator();
         it.increment(error))
        out.push_back(fs::relative(it->path(), root_).string());
    return out;
}

}  // namespace moze::test
