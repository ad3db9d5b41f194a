// Setting strings ("COM1,9600", "NET,10.0.0.5") and their conversion to
// port URI text.
#pragma once

namespace moze {

constexpr int kSplitSkipLeadingBlanks = 1;
constexpr int kSplitTrimTrailingBlanks = 2;

// Cuts text into at most max fields at separator, in place (separators
// become NUL). Returns -1 if max < 1, -2 if max fields were filled and text
// remains, else 0.
int split_fields(char *text, char separator, int flags, char **fields, int max, int *count, int *consumed);

// Converts a setting string, modified in place, into URI text.
// Returns 0, -301, -4 or -2. A network setting whose port field is there
// but is not a port (1 to 65535 in decimal) gives -301, and *bad_field (if
// given) the number of that field, 3; otherwise it gets 0.
int setting_to_uri(char *buffer, int size, char *setting, int *bad_field = nullptr);

}  // namespace moze
