/*
 * Holds one output folder: its path, a log kept open for appending, and the creation of files in
 * it as C streams. open comes first, since it stores the path that create builds on and the log
 * handle that append_log writes to. The log handle stays open until the destructor closes it.
 */
#include "platform/output_folder.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/system_text.h"
#include "platform/win32/wide.h"

namespace moze_platform {

namespace {

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// A file in the folder: OPEN_REPARSE_POINT so that a link planted in the
// folder is replaced, not followed.
HANDLE open_in(const std::string &folder, const std::string &name, DWORD access, DWORD disposition) {
    return CreateFileW(to_wide(folder + "\\" + name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

OutputFolder::~OutputFolder() {
    if (log_ != -1) CloseHandle(handle_of(log_));
}

std::string OutputFolder::open(const std::string &path, bool *writing) {
    *writing = false;
    path_ = path;
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return system_text(static_cast<int>(GetLastError()));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return system_text(ERROR_DIRECTORY);
    // Append access without general write access puts each write at the end of the file, and
    // OPEN_ALWAYS keeps what an existing log holds.
    const HANDLE log = open_in(path, "vprinter.log", FILE_APPEND_DATA, OPEN_ALWAYS);
    // writing tells the failures apart: false for a path that is missing or no folder, true for a
    // folder in which the log cannot be opened.
    if (log == INVALID_HANDLE_VALUE) {
        *writing = true;
        return system_text(static_cast<int>(GetLastError()));
    }
    log_ = reinterpret_cast<std::intptr_t>(log);
    return "";
}

void OutputFolder::append_log(const std::string &line) {
    // -1 is INVALID_HANDLE_VALUE as an integer and means no log is open; the line is then dropped.
    if (log_ == -1) return;
    DWORD written = 0;
    WriteFile(handle_of(log_), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::FILE *OutputFolder::create(const std::string &name, std::string *error) {
    const HANDLE h = open_in(path_, name, GENERIC_WRITE, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        *error = system_text(static_cast<int>(GetLastError()));
        return nullptr;
    }
    // Ownership moves up step by step: the descriptor takes over the handle, then the stream takes
    // over the descriptor, so the caller's fclose closes all three.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
    std::FILE *file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!file) {
        *error = "cannot open a stream on the file";
        // _close also closes the handle under the descriptor; CloseHandle is right only when no
        // descriptor took it over.
        if (fd >= 0) _close(fd);
        else CloseHandle(h);
    }
    return file;
}

}  // namespace moze_platform
