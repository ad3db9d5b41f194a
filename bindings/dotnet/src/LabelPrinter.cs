using System;
using System.Runtime.CompilerServices;
using System.IO;
using System.Text;
using System.Runtime.InteropServices;

namespace Mozelabel
{
    /// <summary>
    /// A label printer: a printer handle for one model of the library's table,
    /// with one method per label command. Every failure throws a
    /// <see cref="MozeException"/>.
    /// </summary>
    /// <example>
    /// <code>
    /// using (var printer = new LabelPrinter("ML-310", Encoding.UTF8))
    /// {
    ///     printer.Open("NET,192.168.1.100");
    ///     printer.Setup(60, 40);
    ///     printer.Clear();
    ///     printer.Text(40, 30, "Hello");
    ///     printer.PrintLabel();
    /// }
    /// </code>
    /// </example>
    /// <remarks>
    /// <see cref="Encoding"/> turns string texts into the bytes the printer
    /// receives and should match its code page (<see cref="SetCodePage"/>):
    /// UTF-8 with code page 65001, Windows-1252 with 1252, ... Without one,
    /// strict ASCII refuses every other character rather than guessing.
    /// Byte arrays are sent unchanged. Calls from several threads run one
    /// after another, each whole (a label of several calls from two threads
    /// can still interleave: keep one label to one thread); <see cref="Kill"/>
    /// and <see cref="Dispose"/> from another thread stop a call that waits
    /// for a stalled printer. After <see cref="Dispose"/> every method throws a
    /// <see cref="HandleException"/> (the library's -6).
    /// </remarks>
    public sealed partial class LabelPrinter : IDisposable
    {
        PrinterHandle handle;

        /// <summary>The model name the printer was made for.</summary>
        public string Model { get; private set; }

        /// <summary>The model names the library takes, as include/mozelabel/printer.h lists them.</summary>
        public static readonly string[] Models = {
            "ML-200", "ML-200E", "ML-240", "ML-310", "ML-460", "ML-470", "ML-2100", "ML-330HD", "MR-58", "MR-80",
            "MLR-80", "MR-80L", "MB-80R", "MB-100L", "MM-300", "MM-300W", "unknown",
        };

        const string LineBreak = "holds a line break (CR or LF), which would end the printer's command line early: "
                                 + "one Text() per line, or Block() to wrap";

        /// <summary>The encoding of string texts.</summary>
        public Encoding Encoding { get; set; }

        /// <summary>A printer for <paramref name="model"/> whose texts are strict ASCII.</summary>
        public LabelPrinter(string model) : this(model, CText.StrictAscii) { }

        /// <summary>A printer for <paramref name="model"/> whose string texts are encoded with <paramref name="encoding"/>.</summary>
        public LabelPrinter(string model, Encoding encoding)
        {
            if (encoding == null)
                throw new ArgumentNullException("encoding");
            NativeLoader.Ensure();
            handle = Create(model);
            Model = model;
            Encoding = encoding;
        }

        // Compiled after NativeLoader.Ensure() has run (see NativeLoader).
        [MethodImpl(MethodImplOptions.NoInlining)]
        static PrinterHandle Create(string model)
        {
            PrinterHandle h;
            int rc = Native.PrinterCreator(out h, CText.Encode(model, CText.StrictAscii, "model"));
            if (rc == 0)
                return h;
            h.Dispose();
            MozeException e = MozeException.For(rc, "PrinterCreator");
            if (rc == (int)ResultCode.UnknownModel)
                throw new ArgumentException("unknown model '" + model + "'; the models are " + string.Join(", ", Models),
                                            "model", e);
            throw e;
        }

        /// <summary>The printer handle; a handle the library refuses (-6) once disposed.</summary>
        public PrinterHandle Handle { get { return handle ?? new PrinterHandle(); } }

        /// <summary>Whether <see cref="Dispose"/> has run.</summary>
        public bool IsDisposed { get { return handle == null; } }

        /// <summary>Releases the handle and its port. Calling it again does nothing.</summary>
        public void Dispose()
        {
            PrinterHandle h = handle;
            handle = null;
            if (h != null)
                h.Dispose();
        }

        static void Check(int code, string function)
        {
            MozeException.Check(code, function);
        }

        static byte[] C(byte[] bytes, string what)
        {
            return CText.Terminate(bytes, what);
        }

        // A -1 for a content with a line break is the caller's argument: an
        // ArgumentException that says why, with the library's code inside.
        static void CheckContent(int code, string function, byte[] content)
        {
            if (code == (int)ResultCode.Parameter && content != null &&
                (Array.IndexOf(content, (byte)'\n') >= 0 || Array.IndexOf(content, (byte)'\r') >= 0))
                throw new ArgumentException("content " + LineBreak, "content", MozeException.For(code, function));
            Check(code, function);
        }

        // -- port ---------------------------------------------------------

        /// <summary>Opens the port of a setting string or port URI ("NET,192.168.1.100",
        /// "COM1,9600", "USB", "FILE,label.prn"); an earlier port is closed first.</summary>
        public void Open(string setting)
        {
            byte[] encoded = CText.Path(setting, "setting");
            int rc = Native.PortOpen(Handle, encoded);
            if (rc != 0)
                throw MozeException.ForSetting(rc, "PortOpen", encoded);
        }

        /// <summary>Opens the port that the installed printer queue <paramref name="name"/> prints through.</summary>
        public void OpenQueue(string name)
        {
            CText.RefuseNul(name, "name");
            // On Windows the name goes as UTF-16, so any queue is reached.
            bool wide = CText.IsWindows && WideExports;
            int rc = wide ? OpenQueueWide(name) : Native.DriverPortOpen(Handle, CText.Path(name, "name"));
            if (rc != 0)
                throw MozeException.ForQueue(rc, wide ? "DriverPortOpenW" : "DriverPortOpen");
        }

        // The W functions exist in the Windows DLL only: they are called from
        // methods of their own, which Mono then never binds on Linux. A DLL
        // older than them leaves the names to the 8-bit functions.
        static volatile bool WideExports = true;

        [MethodImpl(MethodImplOptions.NoInlining)]
        int OpenQueueWide(string name)
        {
            try
            {
                return Native.DriverPortOpenW(Handle, name);
            }
            catch (EntryPointNotFoundException)
            {
                WideExports = false;
                return Native.DriverPortOpen(Handle, CText.Path(name, "name"));
            }
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        int BitmapWide(int x, int y, int mode, string path)
        {
            try
            {
                return Native.KVAD_BitMapW(Handle, x, y, mode, path);
            }
            catch (EntryPointNotFoundException)
            {
                WideExports = false;
                return Native.KVAD_BitMap(Handle, x, y, mode, CText.Path(path, "path"));
            }
        }

        /// <summary>Closes the port.</summary>
        public void Close()
        {
            Check(Native.PortClose(Handle), "PortClose");
        }

        // -- raw bytes ----------------------------------------------------

        /// <summary>Sends raw bytes.</summary>
        public void Write(byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            Check(Native.WriteData(Handle, data, data.Length), "WriteData");
        }

        static byte[] Head(byte[] buffer, int count)
        {
            byte[] out_ = new byte[Math.Max(0, Math.Min(count, buffer.Length))];
            Buffer.BlockCopy(buffer, 0, out_, 0, out_.Length);
            return out_;
        }

        static void CheckRead(int code, string function, byte[] buffer, int count)
        {
            if (code != 0)
            {
                MozeException e = MozeException.For(code, function);
                e.Received = Head(buffer, count);
                throw e;
            }
        }

        /// <summary>Reads up to <paramref name="size"/> bytes within the port's read timeouts.</summary>
        public byte[] Read(int size)
        {
            byte[] buffer = new byte[Math.Max(size, 1)];
            int got;
            int rc = Native.ReadData(Handle, buffer, size, out got);
            CheckRead(rc, "ReadData", buffer, got);
            return Head(buffer, got);
        }

        /// <summary>Reads one reply up to and including the byte <paramref name="end"/>,
        /// after the byte <paramref name="start"/> (0: none), at most <paramref name="size"/> bytes.</summary>
        public byte[] ReadReply(byte end, byte start = 0, int size = 256)
        {
            byte[] buffer = new byte[Math.Max(size, 1)];
            int got;
            int rc = Native.ReadDataEOF(Handle, buffer, 0, size, start, end, out got);
            CheckRead(rc, "ReadDataEOF", buffer, got);
            return Head(buffer, got);
        }

        // -- the open port ------------------------------------------------

        PortHandle OpenPort()
        {
            IntPtr port;
            Check(Native.GetPrinterPort(Handle, out port), "GetPrinterPort");
            return PortHandle.Borrowed(port);
        }

        /// <summary>The open port's six timeouts in milliseconds; a
        /// <see cref="PortNotOpenException"/> without an open port.</summary>
        public Timeouts Timeouts
        {
            get
            {
                using (PortHandle port = OpenPort())
                {
                    Timeouts t;
                    Check(Native.moze_io_get_timeout(port, out t), "moze_io_get_timeout");
                    return t;
                }
            }
            set
            {
                using (PortHandle port = OpenPort())
                    Check(Native.moze_io_set_timeout(port, value), "moze_io_set_timeout");
            }
        }

        /// <summary>Stops the write or read the open port runs, from any thread (the call
        /// waiting on the printer returns); later transfers on that port move nothing, so
        /// <see cref="Open"/> again to print on.</summary>
        public void Kill()
        {
            using (PortHandle port = OpenPort())
                Check(Native.moze_io_kill(port), "moze_io_kill");
        }

        // -- queued bytes -------------------------------------------------

        /// <summary>Sends the bytes a failed send left queued, without a new command.</summary>
        public void SendPending()
        {
            Check(Native.SendPending(Handle), "SendPending");
        }

        /// <summary>How many bytes a failed send left queued for the next one.</summary>
        public int PendingBytes
        {
            get
            {
                int count;
                Check(Native.GetPendingBytes(Handle, out count), "GetPendingBytes");
                return count;
            }
        }

        // -- media and print control --------------------------------------

        /// <summary>Label size in mm, speed (1 to 7), density (0 to 15) and media sensor:
        /// the gap sensor (<paramref name="gap"/>) or the black-line sensor, with the gap or
        /// line height <paramref name="distance"/> and its <paramref name="offset"/> in mm.</summary>
        public void Setup(int width, int height, int speed = 4, int density = 8, bool gap = true, int distance = 3,
                          int offset = 0)
        {
            Check(Native.KVAD_Setup(Handle, width, height, speed, density, gap ? 1 : 0, distance, offset),
                  "KVAD_Setup");
        }

        /// <summary>Clears the printer's image buffer (CLS).</summary>
        public void Clear() { Check(Native.KVAD_ClearBuffer(Handle), "KVAD_ClearBuffer"); }

        /// <summary>Prints the label: <paramref name="sets"/> sets of <paramref name="copies"/> copies.</summary>
        public void PrintLabel(int sets = 1, int copies = 1)
        {
            Check(Native.KVAD_Print(Handle, sets, copies), "KVAD_Print");
        }

        /// <summary>Feeds one label.</summary>
        public void FormFeed() { Check(Native.KVAD_FormFeed(Handle), "KVAD_FormFeed"); }

        /// <summary>Feeds <paramref name="length"/> dots (0 to 65535).</summary>
        public void Feed(int length) { Check(Native.KVAD_Feed(Handle, length), "KVAD_Feed"); }

        /// <summary>Feeds to the start of the next label.</summary>
        public void Home() { Check(Native.KVAD_Home(Handle), "KVAD_Home"); }

        /// <summary>Stop position after printing, in mm.</summary>
        public void Offset(int distance) { Check(Native.KVAD_Offset(Handle, distance), "KVAD_Offset"); }

        /// <summary>Printing direction: DIRECTION 1 when <paramref name="reverse"/>.</summary>
        public void Direction(bool reverse) { Check(Native.KVAD_Direction(Handle, reverse ? 1 : 0), "KVAD_Direction"); }

        /// <summary>Tear-off mode on or off.</summary>
        public void SetTear(bool on = true) { Check(Native.KVAD_SetTear(Handle, on ? 1 : 0), "KVAD_SetTear"); }

        /// <summary>Ribbon (thermal transfer) mode on or off.</summary>
        public void SetRibbon(bool on = true) { Check(Native.KVAD_SetRibbon(Handle, on ? 1 : 0), "KVAD_SetRibbon"); }

        /// <summary>The printer's code page for the texts that follow; keep <see cref="Encoding"/> in step.</summary>
        public void SetCodePage(int codePage) { Check(Native.KVAD_SetCodePage(Handle, codePage), "KVAD_SetCodePage"); }

        /// <summary>Calibrates the media sensor.</summary>
        public void Learn() { Check(Native.KVAD_Learn(Handle), "KVAD_Learn"); }

        /// <summary>Prints the self-test page.</summary>
        public void SelfTest() { Check(Native.KVAD_SelfTest(Handle), "KVAD_SelfTest"); }

        // -- content ------------------------------------------------------

        byte[] Bytes(string text, string what)
        {
            if (text == null)
                throw new ArgumentNullException(what);
            return Encoding.GetBytes(text);
        }

        /// <summary>One line of text; <paramref name="font"/> 0 to 9 is built in, above 9 "ROMAN.TTF".</summary>
        public void Text(int x, int y, string content, int font = 3, Rotation rotation = Rotation.R0,
                         int xMultiplier = 1, int yMultiplier = 1)
        {
            Text(x, y, Bytes(content, "content"), font, rotation, xMultiplier, yMultiplier);
        }

        /// <summary>One line of text given as bytes in the printer's code page.</summary>
        public void Text(int x, int y, byte[] content, int font = 3, Rotation rotation = Rotation.R0,
                         int xMultiplier = 1, int yMultiplier = 1)
        {
            CheckContent(Native.KVAD_Text(Handle, x, y, font, (int)rotation, xMultiplier, yMultiplier, C(content, "content")),
                         "KVAD_Text", content);
        }

        /// <summary>Text wrapped in a box; <paramref name="alignment"/> 0 or 1 left, 2 centre, 3 right.</summary>
        public void Block(int x, int y, int width, int height, string content, int font = 3,
                          Rotation rotation = Rotation.R0, int xMultiplier = 1, int yMultiplier = 1, int spacing = 0,
                          int alignment = 0)
        {
            Block(x, y, width, height, Bytes(content, "content"), font, rotation, xMultiplier, yMultiplier, spacing,
                  alignment);
        }

        /// <summary>Text wrapped in a box, given as bytes in the printer's code page.</summary>
        public void Block(int x, int y, int width, int height, byte[] content, int font = 3,
                          Rotation rotation = Rotation.R0, int xMultiplier = 1, int yMultiplier = 1, int spacing = 0,
                          int alignment = 0)
        {
            CheckContent(Native.KVAD_Block(Handle, x, y, width, height, font, (int)rotation, xMultiplier, yMultiplier,
                                           spacing, alignment, C(content, "content")), "KVAD_Block", content);
        }

        /// <summary>A linear barcode of <paramref name="type"/>, <paramref name="height"/> dots high.</summary>
        public void Barcode(int x, int y, string content, BarcodeType type = BarcodeType.Code128, int height = 60,
                            bool readable = true, Rotation rotation = Rotation.R0, int narrow = 2, int wide = 2)
        {
            Barcode(x, y, Bytes(content, "content"), type, height, readable, rotation, narrow, wide);
        }

        /// <summary>A linear barcode of data given as bytes.</summary>
        public void Barcode(int x, int y, byte[] content, BarcodeType type = BarcodeType.Code128, int height = 60,
                            bool readable = true, Rotation rotation = Rotation.R0, int narrow = 2, int wide = 2)
        {
            CheckContent(Native.KVAD_BarCode(Handle, x, y, (int)type, height, readable ? 1 : 0, (int)rotation, narrow,
                                             wide, C(content, "content")), "KVAD_BarCode", content);
        }

        /// <summary>
        /// A QR code with cells of <paramref name="cellWidth"/> dots (1 to 10). The
        /// printer takes the data in double quotes: with <paramref name="quote"/> they
        /// are added (a content holding a quote is refused); without, the field goes as given.
        /// </summary>
        public void QrCode(int x, int y, string content, QrLevel level = QrLevel.M, int cellWidth = 4,
                           bool manual = false, Rotation rotation = Rotation.R0, bool model2 = true,
                           QrMask mask = QrMask.S7, bool quote = true)
        {
            QrCode(x, y, Bytes(content, "content"), level, cellWidth, manual, rotation, model2, mask, quote);
        }

        /// <summary>A QR code of data given as bytes; see the string overload for <paramref name="quote"/>.</summary>
        public void QrCode(int x, int y, byte[] content, QrLevel level = QrLevel.M, int cellWidth = 4,
                           bool manual = false, Rotation rotation = Rotation.R0, bool model2 = true,
                           QrMask mask = QrMask.S7, bool quote = true)
        {
            if (content == null)
                throw new ArgumentNullException("content");
            if (quote)
            {
                if (Array.IndexOf(content, (byte)'"') >= 0)
                    throw new ArgumentException("content holds a double quote: pass the field as the printer " +
                                                "takes it with quote: false", "content");
                byte[] quoted = new byte[content.Length + 2];
                quoted[0] = quoted[quoted.Length - 1] = (byte)'"';
                Buffer.BlockCopy(content, 0, quoted, 1, content.Length);
                content = quoted;
            }
            CheckContent(Native.KVAD_QrCode(Handle, x, y, (int)level, cellWidth, manual ? 1 : 0, (int)rotation,
                                            model2 ? 1 : 0, (int)mask, C(content, "content")), "KVAD_QrCode", content);
        }

        /// <summary>A PDF417 symbol fitted into <paramref name="width"/> x <paramref name="height"/>
        /// dots; <paramref name="options"/> as the printer takes them ("E4,W3").</summary>
        public void Pdf417(int x, int y, int width, int height, string content, Rotation rotation = Rotation.R0,
                           string options = "")
        {
            Pdf417(x, y, width, height, Bytes(content, "content"), rotation,
                   string.IsNullOrEmpty(options) ? null : Bytes(options, "options"));
        }

        /// <summary>A PDF417 symbol of data given as bytes; null or empty <paramref name="options"/> for none.</summary>
        public void Pdf417(int x, int y, int width, int height, byte[] content, Rotation rotation, byte[] options)
        {
            byte[] o = options == null || options.Length == 0 ? null : C(options, "options");
            CheckContent(Native.KVAD_PDF417(Handle, x, y, width, height, (int)rotation, o, C(content, "content")),
                         "KVAD_PDF417", content);
        }

        /// <summary>A rectangle outline between two corners.</summary>
        public void Box(int x1, int y1, int x2, int y2, int thickness = 2)
        {
            Check(Native.KVAD_Box(Handle, x1, y1, x2, y2, thickness), "KVAD_Box");
        }

        static readonly Encoding StrictUtf8 = new UTF8Encoding(false, true);

        /// <summary>Text in any script and typeface, drawn by the library and
        /// printed as one picture at (x, y) dots, for what the printer has no
        /// font for: <paramref name="font"/> an installed family ("WenQuanYi
        /// Micro Hei") or the path of a font file, <paramref name="height"/> the
        /// line height in dots (4 to 1000). The text goes as UTF-8 whatever
        /// <see cref="Encoding"/> is; line breaks start new lines. A font that
        /// is not there throws with code <c>ResultCode.FontNotFound</c>.</summary>
        public void TextPicture(int x, int y, string text, string font, int height, Rotation rotation = Rotation.R0,
                                TextStyle style = 0)
        {
            int rc = Native.KVAD_TextPicture(Handle, x, y, CText.Encode(font, StrictUtf8, "font"), height, (int)rotation,
                                             (int)style, CText.Encode(text, StrictUtf8, "text"));
            if (rc == (int)ResultCode.FontNotFound)
            {
                MozeException e = MozeException.For(rc, "KVAD_TextPicture");
                e.Detail = "no installed font family and no font file '" + font + "'";
                throw e;
            }
            Check(rc, "KVAD_TextPicture");
        }

        /// <summary>How later pictures that are not one-bit become black and
        /// white: Dither.Diffusion (the default, for photographs) or
        /// Dither.Threshold (black below the middle grey, for barcodes).</summary>
        public void SetDither(Dither method)
        {
            Check(Native.KVAD_SetDither(Handle, (int)method), "KVAD_SetDither");
        }

        /// <summary>A picture file (BMP, PNG, JPEG; on Windows whatever GDI+ reads) at (x, y).</summary>
        public void Bitmap(int x, int y, string path, int mode = 0)
        {
            CText.RefuseNul(path, "path");
            // On Windows the file name goes as UTF-16, so any file is reached.
            bool wide = CText.IsWindows && WideExports;
            string function = wide ? "KVAD_BitMapW" : "KVAD_BitMap";
            int rc = wide ? BitmapWide(x, y, mode, path) : Native.KVAD_BitMap(Handle, x, y, mode, CText.Path(path, "path"));
            // ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND on Windows, ENOENT elsewhere.
            if (rc == 2 || (CText.IsWindows && rc == 3))
                throw new FileNotFoundException("picture file not found: " + path, path, MozeException.For(rc, function));
            if (rc == (int)ResultCode.ImageSize)
            {
                MozeException e = MozeException.For(rc, function);
                e.Detail = PictureSize(CText.Path(path, "path"));
                throw e;
            }
            Check(rc, function);
        }

        // What did not fit when a picture is refused for its size (-25).
        string PictureSize(byte[] path)
        {
            int width, height, maxWidth, maxHeight;
            if (Native.KVAD_BitMapSize(Handle, path, out width, out height, out maxWidth, out maxHeight) != 0)
                return null;
            return "picture " + width + " x " + height + " dots; the " + Model + " takes 1 to " + maxWidth +
                   " dots wide and 1 to " + maxHeight + " rows";
        }

        /// <summary>A picture from the bytes of a picture file in memory (no temporary file).</summary>
        public void Bitmap(int x, int y, byte[] picture, int mode = 0)
        {
            if (picture == null)
                throw new ArgumentNullException("picture");
            int rc = Native.KVAD_BitMapData(Handle, x, y, mode, picture, picture.Length);
            if (rc == (int)ResultCode.ImageSize)
            {
                MozeException e = MozeException.For(rc, "KVAD_BitMapData");
                e.Detail = PictureDataSize(picture);
                throw e;
            }
            Check(rc, "KVAD_BitMapData");
        }

        // The size detail of a refused picture in memory: only the refusal
        // writes the bytes to a file, for KVAD_BitMapSize.
        string PictureDataSize(byte[] picture)
        {
            string path = System.IO.Path.GetTempFileName();
            try
            {
                File.WriteAllBytes(path, picture);
                return PictureSize(CText.Path(path, "path"));
            }
            finally
            {
                File.Delete(path);
            }
        }

        /// <summary>A picture from raw pixels in memory the caller holds still,
        /// such as <c>System.Drawing.Bitmap.LockBits</c> with
        /// <c>Format32bppArgb</c> gives (<c>PixelFormat.Bgra32</c>, its
        /// <c>Scan0</c> and <c>Stride</c>). Transparent parts print white.</summary>
        public void BitmapPixels(int x, int y, int width, int height, int stride, PixelFormat format, IntPtr pixels,
                                 int mode = 0)
        {
            Check(Native.KVAD_BitMapPixels(Handle, x, y, mode, width, height, stride, (int)format, pixels),
                  "KVAD_BitMapPixels");
        }

        /// <summary>A picture from raw pixels in an array, rows
        /// <paramref name="stride"/> bytes apart from the top row down.</summary>
        public void BitmapPixels(int x, int y, int width, int height, int stride, PixelFormat format, byte[] pixels,
                                 int mode = 0)
        {
            if (pixels == null)
                throw new ArgumentNullException("pixels");
            // The library cannot see the array's end: the rows must lie inside it.
            int size = format == PixelFormat.Gray8 ? 1 : format == PixelFormat.Rgb24 ? 3 : 4;
            if (width > 0 && height > 0 && stride >= 0 &&
                (long)stride * (height - 1) + (long)width * size > pixels.Length)
                throw new ArgumentException("the rows do not fit in the array", "pixels");
            GCHandle pinned = GCHandle.Alloc(pixels, GCHandleType.Pinned);
            try
            {
                BitmapPixels(x, y, width, height, stride, format, pinned.AddrOfPinnedObject(), mode);
            }
            finally
            {
                pinned.Free();
            }
        }

        // -- queries ------------------------------------------------------

        /// <summary>The printer's status byte (0 to 255).</summary>
        public int Status()
        {
            int status = 255;
            Check(Native.KVAD_GetPrinterStatus(Handle, ref status), "KVAD_GetPrinterStatus");
            return status;
        }

        /// <summary>The printer's status byte as flags.</summary>
        public PrinterStatus StatusFlags()
        {
            return (PrinterStatus)Status();
        }

        /// <summary>Waits until the printer neither prints nor pauses and
        /// returns its status. Throws with code PrinterFault when an error
        /// bit is set and WaitTimeout when the time runs out.</summary>
        public PrinterStatus WaitPrinted(int timeoutMs = 30000)
        {
            int status = 255;
            Check(Native.KVAD_WaitPrinted(Handle, timeoutMs, ref status), "KVAD_WaitPrinted");
            return (PrinterStatus)status;
        }

        /// <summary>The printer's serial number.</summary>
        public string SerialNumber()
        {
            byte[] buffer = new byte[Constants.SnSize];
            int rc = Native.KVAD_GetSN(Handle, buffer);
            if (rc != 0)
            {
                MozeException e = MozeException.For(rc, "KVAD_GetSN");
                e.Received = Head(buffer, CText.Length(buffer));
                throw e;
            }
            return CText.Decode(buffer, Encoding);
        }

        /// <summary>The library's version number.</summary>
        public static int Version { get { return Library.Version; } }
    }
}
