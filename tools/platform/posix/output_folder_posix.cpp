/*
 * Holds descriptors for a folder and its log and does the file work through them. A successful
 * open has to come first: create resolves names against the folder's descriptor, and append_log
 * does nothing while there is no log.
 */
#include "platform/output_folder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace moze_platform {

OutputFolder::~OutputFolder() {
    if (log_ >= 0) close(static_cast<int>(log_));
    if (folder_ >= 0) close(static_cast<int>(folder_));
}

std::string OutputFolder::open(const std::string &path, bool *writing) {
    *writing = false;
    path_ = path;
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return std::strerror(errno);
    int log = -1;
    if (faccessat(folder, ".", W_OK, AT_EACCESS) != 0 ||
        (log = openat(folder, "vprinter.log", O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644)) < 0) {
        // The words are taken before close, which may change errno. Thanks to the ||, errno comes
        // from whichever of the two calls failed.
        const std::string error = std::strerror(errno);
        close(folder);
        *writing = true;
        return error;
    }
    folder_ = folder;
    log_ = log;
    return "";
}

void OutputFolder::append_log(const std::string &line) {
    if (log_ < 0) return;
    if (write(static_cast<int>(log_), line.data(), line.size()) < 0) {
        // The log is a convenience; the labels are what matter.
    }
}

std::FILE *OutputFolder::create(const std::string &name, std::string *error) {
    const int fd =
        openat(static_cast<int>(folder_), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::FILE *file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!file) {
        *error = std::strerror(errno);
        // When fdopen fails the descriptor still belongs to this function; after a success,
        // closing the stream closes it.
        if (fd >= 0) close(fd);
    }
    return file;
}

}  // namespace moze_platform
