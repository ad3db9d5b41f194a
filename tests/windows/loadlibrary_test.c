/* Loads the DLL the way a Windows application does and calls FormatError
 * through the looked-up pointer, with the cdecl convention. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef int(__cdecl *format_error_fn)(int, int, char *, int, int);

int main(void) {
    HMODULE dll = LoadLibraryA("mozelabel.dll");
    if (!dll) {
        printf("LoadLibraryA failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    format_error_fn format_error = (format_error_fn)(void (*)(void))GetProcAddress(dll, "FormatError");
    if (!format_error) {
        printf("GetProcAddress(FormatError) failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    if (GetProcAddress(dll, "_FormatError") != NULL) {
        printf("decorated name _FormatError is exported\n");
        return 1;
    }
    char buffer[128];
    memset(buffer, 'x', sizeof buffer);
    int result = format_error(-6, 9, buffer, 4, (int)sizeof buffer);
    const char *expected = "The handle value specified is incorrect.";
    if (result != 0 || strncmp(buffer + 4, expected, strlen(expected)) != 0 || buffer[0] != 'x') {
        printf("FormatError(-6) gave %d and \"%.60s\"\n", result, buffer + 4);
        return 1;
    }
    result = format_error(-2, 9, buffer, 0, 59);
    if (result != -2 || buffer[0] != '\0' || buffer[58] != '\0') {
        printf("FormatError(-2) into 59 bytes gave %d\n", result);
        return 1;
    }
    FreeLibrary(dll);
    printf("1 passed, 0 failed\n");
    return 0;
}
