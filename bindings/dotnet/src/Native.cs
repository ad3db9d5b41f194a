using System;
using System.Runtime.InteropServices;

namespace Mozelabel
{
    /// <summary>The six timeouts of a port in milliseconds (the C record moze_io_timeout).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct Timeouts
    {
        /// <summary>Longest wait for further bytes once a read has some.</summary>
        public int ReadInterval;
        /// <summary>Added to a read's total limit per byte asked for.</summary>
        public int ReadMultiplier;
        /// <summary>Fixed part of a read's total limit.</summary>
        public int ReadConstant;
        /// <summary>Added to a write's time budget per byte.</summary>
        public int WriteMultiplier;
        /// <summary>Fixed part of a write's time budget.</summary>
        public int WriteConstant;
        /// <summary>Bound on opening or connecting.</summary>
        public int Open;
    }

    /// <summary>
    /// Every export of the library, as declared in include/mozelabel/*.h.
    /// </summary>
    /// <remarks>
    /// All exports are cdecl: on 32-bit Windows a declaration without
    /// <c>CallingConvention.Cdecl</c> (stdcall is the default) corrupts the
    /// stack. Texts are byte arrays in the printer's code page and must end
    /// with a 0 byte; nothing is converted behind the caller's back (no
    /// <c>CharSet</c>). Output buffers are byte arrays of the size the
    /// header asks for (32 bytes for <see cref="KVAD_GetSN"/>).
    /// The library is "mozelabel": mozelabel.dll on Windows (the one of the
    /// process's bitness), libmozelabel.so on Linux (Mono maps it to
    /// libmozelabel.so.1 through Mozelabel.Net.dll.config).
    /// </remarks>
#pragma warning disable 1591 // each function is documented in its C header
    internal static class Native
    {
        /// <summary>The library's name for DllImport.</summary>
        public const string Library = "mozelabel";

        // printer.h
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int PrinterCreator(out PrinterHandle handle, byte[] model);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern IntPtr PrinterCreatorS(byte[] model);

        /// <summary>Takes the raw handle: <see cref="PrinterHandle"/> calls it when it is released.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int PrinterDestroy(IntPtr handle);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int PortOpen(PrinterHandle handle, byte[] setting);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int PortClose(PrinterHandle handle);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int DirectIO(PrinterHandle handle, byte[] writeData, int writeLength,
                                          [Out] byte[] readBuffer, int readSize, out int read);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int WriteData(PrinterHandle handle, byte[] data, int length);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int WriteDataCounted(PrinterHandle handle, byte[] data, int length, out int written);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ReadData(PrinterHandle handle, [Out] byte[] buffer, int size, out int read);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ReadDataEOF(PrinterHandle handle, [Out] byte[] buffer, int offset, int size,
                                             byte start, byte end, out int read);

        // spooler.h
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int DriverPortOpen(PrinterHandle handle, byte[] name);

        /// <summary>Windows only: <paramref name="name"/> goes to the spooler as UTF-16.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int DriverPortOpenW(PrinterHandle handle, [MarshalAs(UnmanagedType.LPWStr)] string name);

        // moze_error.h
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int FormatError(int code, int language, [Out] byte[] buffer, int offset, int size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int FormatStatus(int status, int language, [Out] byte[] buffer, int size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_format_error(int code, [Out] byte[] buffer, int offset, int size);

        // label.h
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Setup(PrinterHandle handle, int width, int height, int speed, int density,
                                            int sensor, int distance, int extra);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_ClearBuffer(PrinterHandle handle);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Print(PrinterHandle handle, int sets, int copies);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_FormFeed(PrinterHandle handle);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Feed(PrinterHandle handle, int length);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Home(PrinterHandle handle);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Offset(PrinterHandle handle, int distance);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Direction(PrinterHandle handle, int direction);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_SetTear(PrinterHandle handle, int on);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_SetRibbon(PrinterHandle handle, int on);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_SetCodePage(PrinterHandle handle, int codePage);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Learn(PrinterHandle handle);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_SelfTest(PrinterHandle handle);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Text(PrinterHandle handle, int x, int y, int font, int rotation,
                                           int xMultiplier, int yMultiplier, byte[] content);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Block(PrinterHandle handle, int x, int y, int width, int height, int font,
                                            int rotation, int xMultiplier, int yMultiplier, int spacing,
                                            int alignment, byte[] content);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_BarCode(PrinterHandle handle, int x, int y, int type, int height, int readable,
                                              int rotation, int narrow, int wide, byte[] content);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_QrCode(PrinterHandle handle, int x, int y, int eccLevel, int cellWidth, int mode,
                                             int rotation, int model, int mask, byte[] content);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_PDF417(PrinterHandle handle, int x, int y, int width, int height, int rotation,
                                             byte[] options, byte[] content);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int SendPending(PrinterHandle handle);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int GetPendingBytes(PrinterHandle handle, out int count);

        /// <summary>The port stays the printer's: wrap it with <see cref="PortHandle.Borrowed"/>.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int GetPrinterPort(PrinterHandle handle, out IntPtr port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_GetPrinterStatus(PrinterHandle handle, ref int status);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_WaitPrinted(PrinterHandle handle, int timeoutMs, ref int status);

        /// <summary><paramref name="serial"/> needs room for 32 bytes.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_GetSN(PrinterHandle handle, [Out] byte[] serial);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_GetDllVersion();

        // graphics.h
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_Box(PrinterHandle handle, int x1, int y1, int x2, int y2, int thickness);

        /// <summary><paramref name="path"/> is in the system's 8-bit code page.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_BitMap(PrinterHandle handle, int x, int y, int mode, byte[] path);

        /// <summary>Windows only: <paramref name="path"/> is opened by its UTF-16 name.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_BitMapW(PrinterHandle handle, int x, int y, int mode,
                                              [MarshalAs(UnmanagedType.LPWStr)] string path);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_BitMapSize(PrinterHandle handle, byte[] path, out int width, out int height,
                                                 out int maxWidth, out int maxHeight);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_SetDither(PrinterHandle handle, int method);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_BitMapData(PrinterHandle handle, int x, int y, int mode, byte[] data, int size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_BitMapPixels(PrinterHandle handle, int x, int y, int mode, int width, int height,
                                                   int stride, int format, IntPtr pixels);

        // font and text: NUL-terminated UTF-8.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int KVAD_TextPicture(PrinterHandle handle, int x, int y, byte[] font, int height,
                                                  int rotation, int style, byte[] text);

        // moze_io_uri.h: the record is caller memory of the C layout (IntPtr).
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_uri_from_str(IntPtr uri, byte[] text);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_uri_to_str(IntPtr uri, [Out] byte[] buffer, int size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_uri_get_str([Out] byte[] buffer, int size, byte[] bus, byte[] device,
                                                     IntPtr[] keys, IntPtr[] values, int count);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern void moze_io_uri_clear(IntPtr uri);

        /// <summary>Returns a pointer into the record: read it, never free it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern IntPtr moze_io_uri_get_option(IntPtr uri, byte[] key);

        // moze_io_port.h
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_port_creator(out PortHandle port, byte[] setting);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_setting_reason(byte[] setting, [Out] byte[] buffer, int offset, int size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_port_creator2(out PortHandle port, int type);

        /// <summary>Takes the raw handle: <see cref="PortHandle"/> calls it when it is released.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_port_destroy(IntPtr port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_set_uri(PortHandle port, byte[] uri);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_get_uri(PortHandle port, [Out] byte[] buffer, int size, out int length);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_get_type(PortHandle port, out int type);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_open(PortHandle port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_close(PortHandle port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_kill(PortHandle port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_flush(PortHandle port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_set_timeout(PortHandle port, Timeouts timeouts);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_get_timeout(PortHandle port, out Timeouts timeouts);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_write(PortHandle port, byte[] buffer, int offset, int count, out int written);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_read(PortHandle port, [Out] byte[] buffer, int offset, int count, out int read);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_readexist(PortHandle port, [Out] byte[] buffer, int offset, int length,
                                                   out int read);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_control(PortHandle port, int id, int value, byte[] input, int inputLength,
                                                 [Out] byte[] output, int outputSize, out int outputLength);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_set_trace_file(byte[] path);

        // moze_io_usb.h
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int moze_io_list_usb([Out] byte[] buffer, int size, out int length, int reserved);
    }
}
