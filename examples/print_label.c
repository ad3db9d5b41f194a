/* Prints one label: text, a barcode and a QR code. Without an argument the
 * label goes to the file label.prn (exactly the bytes a printer would get);
 * give a port setting for a printer: print_label NET,192.168.1.100 */
#include <stdio.h>
#include <mozelabel/mozelabel.h>

int main(int argc, char **argv) {
    const char *port = argc > 1 ? argv[1] : "FILE,label.prn";
    Printer *printer = NULL;
    int rc = PrinterCreator(&printer, "ML-310");
    if (rc != 0) return 1;
    rc = PortOpen(printer, port);
    if (rc == 0) rc = KVAD_Setup(printer, 60, 40, 4, 8, 1, 3, 0); /* 60 x 40 mm, gap 3 mm */
    if (rc == 0) rc = KVAD_ClearBuffer(printer);
    if (rc == 0) rc = KVAD_Text(printer, 40, 30, 3, 0, 1, 1, "mozelabel");
    if (rc == 0) rc = KVAD_BarCode(printer, 40, 80, 0, 60, 1, 0, 2, 2, "12345678");
    if (rc == 0) rc = KVAD_QrCode(printer, 300, 80, 1, 4, 0, 0, 1, 7, "\"https://example.org\"");
    if (rc == 0) rc = KVAD_Print(printer, 1, 1);
    if (rc != 0) {
        char message[512];
        FormatError(rc, 9, message, 0, sizeof message);
        fprintf(stderr, "%d: %s\n", rc, message);
    }
    PortClose(printer);
    PrinterDestroy(printer);
    return rc == 0 ? 0 : 1;
}
