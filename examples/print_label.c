/* Prints one label: text, a barcode and a QR code. Without an argument the
 * label goes to the file label.prn in the current folder (exactly the
 * bytes a printer would get); give a port setting for a printer:
 * print_label NET,192.168.1.100 */
#include <stdio.h>
#include <mozelabel/mozelabel.h>

int main(int argc, char **argv) {
    const char *port = argc > 1 ? argv[1] : "FILE,label.prn";
    Printer *printer = NULL;
    int rc = PrinterCreator(&printer, "ML-310");
    if (rc != MOZE_OK) return 1;
    rc = PortOpen(printer, port);
    if (rc == MOZE_OK) rc = KVAD_Setup(printer, 60, 40, 4, 8, 1, 3, 0); /* 60 x 40 mm, gap 3 mm */
    if (rc == MOZE_OK) rc = KVAD_ClearBuffer(printer);
    if (rc == MOZE_OK) rc = KVAD_Text(printer, 40, 30, 3, MOZE_ROTATE_0, 1, 1, "mozelabel");
    if (rc == MOZE_OK) rc = KVAD_BarCode(printer, 40, 80, MOZE_BARCODE_128, 60, 1, MOZE_ROTATE_0, 2, 2, "12345678");
    if (rc == MOZE_OK)
        rc = KVAD_QrCode(printer, 300, 80, MOZE_QR_LEVEL_M, 4, MOZE_QR_MODE_AUTO, MOZE_ROTATE_0, MOZE_QR_MODEL_2,
                         MOZE_QR_MASK_7, "\"https://example.org\"");
    if (rc == MOZE_OK) rc = KVAD_Print(printer, 1, 1);
    if (rc != MOZE_OK) {
        char message[512];
        FormatError(rc, MOZE_LANG_ENGLISH, message, 0, sizeof message);
        fprintf(stderr, "%s: %d: %s\n", port, rc, message);
    } else if (argc > 1) {
        printf("label sent to %s\n", port);
    } else {
        printf("label written to label.prn (the bytes a printer would get)\n");
    }
    PortClose(printer);
    PrinterDestroy(printer);
    return rc == MOZE_OK ? 0 : 1;
}
