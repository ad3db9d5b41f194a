/* Text pictures through the DLL, as a Windows application makes them. Reads
 * cases from a UTF-8 file, one a line, tab-separated:
 *   name  font  height  rotation  style  expected-code  text
 * ("\n" in the text is a line break), and prints each case whose expected
 * code is 0 as a label of its own on the port given. Says on standard
 * output "label NAME" for each label printed, in order, and
 * "code NAME RC" for every case; exits 1 when a call returns another code
 * than the one expected.
 *   usage: text_picture_labels CASES PORT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <mozelabel/mozelabel.h>

enum { kFields = 7 };

/* Splits line at tabs into fields; false when there are not exactly kFields. */
static int split(char *line, char **fields) {
    int count = 0;
    char *at = line;
    for (;;) {
        char *tab = strchr(at, '\t');
        if (count == kFields) return 0;
        fields[count++] = at;
        if (!tab) break;
        *tab = '\0';
        at = tab + 1;
    }
    return count == kFields;
}

/* "\n" in place of a line break, as the cases file writes it. */
static void unescape(char *text) {
    char *out = text;
    for (const char *in = text; *in; ++in) {
        if (in[0] == '\\' && in[1] == 'n') {
            *out++ = '\n';
            ++in;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: text_picture_labels CASES PORT\n");
        return 2;
    }
    FILE *cases = fopen(argv[1], "rb");
    if (!cases) {
        fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 2;
    }
    Printer *printer = NULL;
    int rc = PrinterCreator(&printer, "ML-460");
    if (rc == MOZE_OK) rc = PortOpen(printer, argv[2]);
    if (rc != MOZE_OK) {
        fprintf(stderr, "%s: %d\n", argv[2], rc);
        return 2;
    }
    int wrong = 0;
    char line[4096];
    while (fgets(line, sizeof line, cases)) {
        line[strcspn(line, "\r\n")] = '\0';
        char *f[kFields];
        if (!split(line, f)) {
            fprintf(stderr, "a case needs %d fields: %s\n", kFields, line);
            wrong = 1;
            continue;
        }
        unescape(f[6]);
        const int expected = atoi(f[5]);
        rc = KVAD_Setup(printer, 100, 100, 4, 8, 1, 3, 0);
        if (rc == MOZE_OK) rc = KVAD_ClearBuffer(printer);
        if (rc == MOZE_OK) rc = KVAD_TextPicture(printer, 24, 24, f[1], atoi(f[2]), atoi(f[3]), atoi(f[4]), f[6]);
        printf("code %s %d\n", f[0], rc);
        if (rc != expected) {
            char message[512];
            FormatError(rc, MOZE_LANG_ENGLISH, message, 0, sizeof message);
            fprintf(stderr, "%s: %d, not %d: %s\n", f[0], rc, expected, message);
            wrong = 1;
        }
        if (rc == MOZE_OK) {
            rc = KVAD_Print(printer, 1, 1);
            if (rc == MOZE_OK) printf("label %s\n", f[0]);
            else fprintf(stderr, "%s: printing: %d\n", f[0], rc), wrong = 1;
        }
    }
    fclose(cases);
    PortClose(printer);
    PrinterDestroy(printer);
    return wrong;
}
