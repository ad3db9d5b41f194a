// The folder the virtual printer writes its labels and its log in, per OS.
// POSIX holds the folder open and makes every file relative to it, never
// following a symbolic link; Windows names the files by path and opens no
// reparse point in their place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace moze_platform {

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;

    // Opens a folder that exists, and the log in it for appending. Empty on
    // success, else the system's words; *writing tells whether the folder
    // could be opened but not written in.
    std::string open(const std::string &path, bool *writing);
    // Appends a line (which ends with its newline) to the log, best effort.
    void append_log(const std::string &line);
    // Creates or empties a file in the folder for writing, as a stream the
    // caller closes; null with the system's words in *error.
    std::FILE *create(const std::string &name, std::string *error);

private:
    std::intptr_t folder_ = -1;  // POSIX: the folder's descriptor
    std::intptr_t log_ = -1;     // the log's descriptor or handle
    std::string path_;
};

}  // namespace moze_platform
