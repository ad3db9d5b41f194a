/* A Windows program built the way Visual Studio builds one (MSVC ABI,
 * import library mozelabel.lib) but without a C runtime, so that only
 * KERNEL32 and the DLL are needed: it prints a label into msvc.prn in the
 * current folder and exits with 0, or with a number saying which call
 * failed. Many-argument calls in a row would unbalance the stack at once
 * if the caller and the DLL disagreed on the calling convention. */
#include <mozelabel/mozelabel.h>

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

void start(void) {
    Printer *printer = 0;
    unsigned int failed = 0;
    if (KVAD_GetDllVersion() != 1210) failed = 1;
    if (!failed && PrinterCreator(&printer, "ML-310") != 0) failed = 2;
    if (!failed && PortOpen(printer, "FILE,msvc.prn") != 0) failed = 3;
    if (!failed && KVAD_Setup(printer, 60, 40, 4, 8, 1, 3, 0) != 0) failed = 4;
    if (!failed && KVAD_ClearBuffer(printer) != 0) failed = 5;
    if (!failed && KVAD_Text(printer, 40, 30, 3, 0, 1, 1, "mozelabel") != 0) failed = 6;
    if (!failed && KVAD_BarCode(printer, 40, 80, 0, 60, 1, 0, 2, 2, "12345678") != 0) failed = 7;
    if (!failed && KVAD_Print(printer, 1, 1) != 0) failed = 8;
    /* -309 once the port is closed: a code back through the same import table */
    if (!failed && PortClose(printer) != 0) failed = 9;
    if (!failed && KVAD_Print(printer, 1, 1) != -309) failed = 10;
    if (printer) PrinterDestroy(printer);
    ExitProcess(failed);
}
