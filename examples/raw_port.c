/* Sends raw label language through the port library and explains a
 * failure: raw_port SETTING (default FILE,raw.prn: the file raw.prn in the
 * current folder). */
#include <stdio.h>
#include <mozelabel/mozelabel.h>

int main(int argc, char **argv) {
    static const unsigned char label[] = "SIZE 60 mm,40 mm\r\nCLS\r\nTEXT 20,20,\"3\",0,1,1,\"Hello\"\r\nPRINT 1\r\n";
    const char *setting = argc > 1 ? argv[1] : "FILE,raw.prn";
    moze_io_port *port = NULL;
    int written = 0;
    int rc = moze_io_port_creator(&port, setting);
    if (rc == MOZE_OK) rc = moze_io_open(port);
    if (rc == MOZE_OK) rc = moze_io_write(port, label, 0, (int)sizeof label - 1, &written);
    if (rc != MOZE_OK) {
        char message[256];
        moze_io_format_error(rc, message, 0, sizeof message);
        fprintf(stderr, "%s: %d: %s\n", setting, rc, message);
    } else {
        printf("%d bytes sent to %s\n", written, setting);
    }
    if (port) moze_io_port_destroy(port);
    printf("mozelabel %s, command interface %d\n", MOZELABEL_VERSION_STRING, KVAD_GetDllVersion());
    return rc == MOZE_OK ? 0 : 1;
}
