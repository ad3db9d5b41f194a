// What the tool needs of the console and the standard streams, per OS
// (posix/, win32/): Ctrl-C, the byte-exact standard streams and text on
// them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace moze_platform {

// Calls on_interrupt for each Ctrl-C (and Ctrl-Break on Windows; SIGTERM,
// as a termination request, on POSIX) until release_interrupt_handler.
// POSIX: a signal handler without SA_RESTART, so that blocking calls
// return; Windows: the console's control handler, on a thread of its own.
// Either way on_interrupt may only do what is safe in a signal handler.
void set_interrupt_handler(void (*on_interrupt)(bool termination));
void release_interrupt_handler();

// Writes to standard error without locking or allocating: safe in a
// signal handler.
void write_stderr_now(const char *text, std::size_t length);

// Writes the tool's text (platform/text.h) to stdout or stderr. A Windows
// console gets it through WriteConsoleW, so that every character shows
// whatever the console's code page; anything else (a file, a pipe) gets it
// in the ANSI code page's bytes, where characters it lacks become '?'.
// POSIX writes the bytes as they are.
void write_text(std::FILE *stream, const std::string &text);

// Makes a standard stream pass bytes as they are (Windows opens them in
// text mode, which turns CR LF into LF and ends input at 0x1A).
void use_binary_mode(std::FILE *stream);

}  // namespace moze_platform
