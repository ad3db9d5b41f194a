// Turning a result code into its message: the procedure behind FormatError
// and moze_io_format_error.
#pragma once

namespace moze {

// Library message for code (<= 0) in the given language column (4 selects
// Chinese), with the fallback for codes not in the table. Never null.
const char *library_message(int code, int language);

int format_error(int code, int language, char *buffer, int offset, int size);

}  // namespace moze
