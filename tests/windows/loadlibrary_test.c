/* Loads the DLL the way a Windows application does and calls FormatError
 * through the looked-up pointer, with the cdecl convention. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* The convention has to be spelled out on each pointer type: on 32-bit x86 a caller compiled for
   another default would disagree with the DLL about who clears the stack. */
typedef int(__cdecl *format_error_fn)(int, int, char *, int, int);
typedef int(__cdecl *send_pending_fn)(void *);
typedef int(__cdecl *pending_bytes_fn)(void *, int *);
typedef int(__cdecl *printer_port_fn)(void *, void **);

int main(void) {
    HMODULE dll = LoadLibraryA("mozelabel.dll");
    if (!dll) {
        printf("LoadLibraryA failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    /* The step through void (*)(void) keeps compilers from warning about a cast between unrelated
       function types. */
    format_error_fn format_error = (format_error_fn)(void (*)(void))GetProcAddress(dll, "FormatError");
    if (!format_error) {
        printf("GetProcAddress(FormatError) failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    /* Applications look the function up by its plain name, so an export with the leading
       underscore of 32-bit cdecl symbols fails the test. */
    if (GetProcAddress(dll, "_FormatError") != NULL) {
        printf("decorated name _FormatError is exported\n");
        return 1;
    }
    char buffer[128];
    /* The fill makes untouched bytes recognisable: with offset 4 the message starts at buffer + 4,
       and buffer[0] must still be 'x'. */
    memset(buffer, 'x', sizeof buffer);
    int result = format_error(-6, 9, buffer, 4, (int)sizeof buffer);
    const char *expected = "The handle value specified is incorrect.";
    if (result != 0 || strncmp(buffer + 4, expected, strlen(expected)) != 0 || buffer[0] != 'x') {
        printf("FormatError(-6) gave %d and \"%.60s\"\n", result, buffer + 4);
        return 1;
    }
    /* A 59-byte buffer must give -2 and be cleared to its end, so index 58, its last byte, is
       checked as well as index 0. */
    result = format_error(-2, 9, buffer, 0, 59);
    if (result != -2 || buffer[0] != '\0' || buffer[58] != '\0') {
        printf("FormatError(-2) into 59 bytes gave %d\n", result);
        return 1;
    }
    send_pending_fn send_pending = (send_pending_fn)(void (*)(void))GetProcAddress(dll, "SendPending");
    pending_bytes_fn pending_bytes = (pending_bytes_fn)(void (*)(void))GetProcAddress(dll, "GetPendingBytes");
    if (!send_pending || !pending_bytes) {
        printf("GetProcAddress(SendPending / GetPendingBytes) failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    /* 5 is a marker: a refused call must leave the caller's count alone. */
    int count = 5;
    if (send_pending(NULL) != -6 || pending_bytes(NULL, &count) != -6 || count != 5) {
        printf("SendPending / GetPendingBytes on a null handle did not give -6\n");
        return 1;
    }
    printer_port_fn printer_port = (printer_port_fn)(void (*)(void))GetProcAddress(dll, "GetPrinterPort");
    /* Any recognisable non-null address would do; it is compared and not dereferenced here. */
    void *port = &count;
    if (!printer_port || printer_port(NULL, &port) != -6 || port != &count) {
        printf("GetPrinterPort is missing or did not give -6 for a null handle\n");
        return 1;
    }
    FreeLibrary(dll);
    printf("1 passed, 0 failed\n");
    return 0;
}
