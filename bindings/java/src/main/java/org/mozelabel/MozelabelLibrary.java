// The C exports, generated from include/mozelabel/*.h by
// bindings/generate_declarations.py: do not edit.
package org.mozelabel;

import com.sun.jna.Library;
import com.sun.jna.Pointer;
import com.sun.jna.WString;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.PointerByReference;

/**
 * Every export of the library under its C name. JNA calls a plain
 * {@link Library} cdecl, as the library's exports are; texts are byte
 * arrays, encoded by the caller with an explicit charset and NUL-terminated.
 */
public interface MozelabelLibrary extends Library {
    int DirectIO(Pointer handle, byte[] write_data, int write_length, byte[] read_buffer, int read_size, IntByReference read);
    int DriverPortOpen(Pointer handle, byte[] name);
    int DriverPortOpenW(Pointer handle, WString name);
    int FormatError(int code, int language, byte[] buffer, int offset, int size);
    int FormatStatus(int status, int language, byte[] buffer, int size);
    int GetPendingBytes(Pointer handle, IntByReference count);
    int GetPrinterPort(Pointer handle, PointerByReference port);
    int KVAD_BarCode(Pointer handle, int x, int y, int type, int height, int readable, int rotation, int narrow, int wide, byte[] content);
    int KVAD_BitMap(Pointer handle, int x, int y, int mode, byte[] path);
    int KVAD_BitMapData(Pointer handle, int x, int y, int mode, byte[] data, int size);
    int KVAD_BitMapPixels(Pointer handle, int x, int y, int mode, int width, int height, int stride, int format, byte[] pixels);
    int KVAD_BitMapSize(Pointer handle, byte[] path, IntByReference width, IntByReference height, IntByReference max_width, IntByReference max_height);
    int KVAD_BitMapW(Pointer handle, int x, int y, int mode, WString path);
    int KVAD_Block(Pointer handle, int x, int y, int width, int height, int font, int rotation, int x_multiplier, int y_multiplier, int spacing, int alignment, byte[] content);
    int KVAD_Box(Pointer handle, int x1, int y1, int x2, int y2, int thickness);
    int KVAD_ClearBuffer(Pointer handle);
    int KVAD_Direction(Pointer handle, int direction);
    int KVAD_Feed(Pointer handle, int length);
    int KVAD_FormFeed(Pointer handle);
    int KVAD_GetDllVersion();
    int KVAD_GetPrinterStatus(Pointer handle, IntByReference status);
    int KVAD_GetSN(Pointer handle, byte[] serial);
    int KVAD_Home(Pointer handle);
    int KVAD_Learn(Pointer handle);
    int KVAD_Offset(Pointer handle, int distance);
    int KVAD_PDF417(Pointer handle, int x, int y, int width, int height, int rotation, byte[] options, byte[] content);
    int KVAD_Print(Pointer handle, int sets, int copies);
    int KVAD_QrCode(Pointer handle, int x, int y, int ecc_level, int cell_width, int mode, int rotation, int model, int mask, byte[] content);
    int KVAD_SelfTest(Pointer handle);
    int KVAD_SetCodePage(Pointer handle, int code_page);
    int KVAD_SetDither(Pointer handle, int method);
    int KVAD_SetRibbon(Pointer handle, int on);
    int KVAD_SetTear(Pointer handle, int on);
    int KVAD_Setup(Pointer handle, int width, int height, int speed, int density, int sensor, int distance, int extra);
    int KVAD_Text(Pointer handle, int x, int y, int font, int rotation, int x_multiplier, int y_multiplier, byte[] content);
    int KVAD_TextPicture(Pointer handle, int x, int y, byte[] font, int height, int rotation, int style, byte[] text);
    int KVAD_WaitPrinted(Pointer handle, int timeout_ms, IntByReference status);
    int PortClose(Pointer handle);
    int PortOpen(Pointer handle, byte[] setting);
    int PrinterCreator(PointerByReference handle, byte[] model);
    Pointer PrinterCreatorS(byte[] model);
    int PrinterDestroy(Pointer handle);
    int ReadData(Pointer handle, byte[] buffer, int size, IntByReference read);
    int ReadDataEOF(Pointer handle, byte[] buffer, int offset, int size, byte start, byte end, IntByReference read);
    int SendPending(Pointer handle);
    int WriteData(Pointer handle, byte[] data, int length);
    int WriteDataCounted(Pointer handle, byte[] data, int length, IntByReference written);
    int moze_io_close(Pointer port);
    int moze_io_control(Pointer port, int id, int value, byte[] in, int in_length, byte[] out, int out_size, IntByReference out_length);
    int moze_io_flush(Pointer port);
    int moze_io_format_error(int code, byte[] buffer, int offset, int size);
    int moze_io_get_timeout(Pointer port, Timeouts timeouts);
    int moze_io_get_type(Pointer port, IntByReference type);
    int moze_io_get_uri(Pointer port, byte[] buffer, int size, IntByReference length);
    int moze_io_kill(Pointer port);
    int moze_io_list_usb(byte[] buffer, int size, IntByReference length, int reserved);
    int moze_io_open(Pointer port);
    int moze_io_port_creator(PointerByReference port, byte[] setting);
    int moze_io_port_creator2(PointerByReference port, int type);
    int moze_io_port_destroy(Pointer port);
    int moze_io_read(Pointer port, byte[] buffer, int offset, int count, IntByReference read);
    int moze_io_readexist(Pointer port, byte[] buffer, int offset, int length, IntByReference read);
    int moze_io_set_timeout(Pointer port, Timeouts.ByValue timeouts);
    int moze_io_set_trace_file(byte[] path);
    int moze_io_set_uri(Pointer port, byte[] uri);
    int moze_io_setting_reason(byte[] setting, byte[] buffer, int offset, int size);
    void moze_io_uri_clear(Pointer uri);
    int moze_io_uri_from_str(Pointer uri, byte[] text);
    Pointer moze_io_uri_get_option(Pointer uri, byte[] key);
    int moze_io_uri_get_str(byte[] buffer, int size, byte[] bus, byte[] device, Pointer[] keys, Pointer[] values, int count);
    int moze_io_uri_to_str(Pointer uri, byte[] buffer, int size);
    int moze_io_write(Pointer port, byte[] buffer, int offset, int count, IntByReference written);
}
