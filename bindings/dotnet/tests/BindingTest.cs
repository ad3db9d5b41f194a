// Tests of the .NET binding against the built library and the virtual
// printer of the mozelabel tool (MOZELABEL_CLI); pictures are read back by
// zbarimg. Prints one line per test and "N passed, N failed" at the end.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using Mozelabel;

static class BindingTest
{
    static int passed, failed;
    static string scratch;

    static int Main(string[] args)
    {
        if (args.Length == 1 && args[0] == "--print-version")
            return PrintVersion();
        scratch = Path.Combine(Path.GetTempPath(), "scratch");
        Directory.CreateDirectory(scratch);
        MozeException.MessageLanguage = Language.English;
        try
        {
            Run("commands send their lines", CommandsSendTheirLines);
            Run("string texts are encoded with the printer's encoding", TextsAreEncoded);
            Run("texts that cannot be sent as given are refused", TextsAreRefused);
            Run("pictures from a path and from bytes", Pictures);
            Run("a System.Drawing.Bitmap sends what its picture file sends", DrawingBitmaps);
            Run("text pictures send what the C function sends, a missing font throws", TextPictures);
            Run("a missing native library says where it looked and how to fix it", MissingLibrary);
            Run("queued bytes are counted and sent", PendingBytes);
            Run("a full label read back by zbarimg", FullLabel);
            Run("status and serial number", StatusAndSerial);
            Run("status flags and waiting for a label", WaitPrinted);
            Run("every error family", ErrorFamilies);
            Run("messages in English and Chinese", Messages);
            Run("a disposed printer throws", DisposedPrinter);
            Run("a disposed port throws", DisposedPort);
            Run("dispose and the finalizer close the connection", ReleaseClosesTheConnection);
            Run("port: kinds, URI, timeouts, bytes both ways", PortBasics);
            Run("port: kill from another thread", PortKill);
            Run("printer: its port's timeouts and kill", PrinterKill);
            Run("a trace of the port calls", Trace);
            Run("a queue that cannot be asked for", Queue);
            Run("a refused setting names its field", RefusedSetting);
            Run("wrong arguments are argument exceptions that say why", WrongArguments);
            Run("the C# example prints its label", Example);
        }
        finally
        {
            try { Directory.Delete(scratch, true); } catch (IOException) { }
        }
        Console.WriteLine("{0} passed, {1} failed", passed, failed);
        return failed == 0 ? 0 : 1;
    }

    static void Run(string name, Action body)
    {
        try
        {
            body();
            passed++;
            Console.WriteLine("ok   " + name);
        }
        catch (Exception e)
        {
            failed++;
            Console.WriteLine("FAIL " + name + ": " + e);
        }
    }

    // -- checks -----------------------------------------------------------

    static void Equal<T>(T expected, T actual, string what)
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new Exception(what + ": expected <" + expected + ">, got <" + actual + ">");
    }

    static void True(bool condition, string what)
    {
        if (!condition)
            throw new Exception(what);
    }

    static string Show(byte[] b)
    {
        var s = new StringBuilder();
        foreach (byte x in b)
            s.Append(x >= 32 && x < 127 ? ((char)x).ToString() : "\\x" + x.ToString("x2"));
        return s.ToString();
    }

    static void Bytes(byte[] expected, byte[] actual, string what)
    {
        if (!expected.SequenceEqual(actual))
            throw new Exception(what + ": expected <" + Show(expected) + ">, got <" + Show(actual) + ">");
    }

    static T Throws<T>(Action body, string what) where T : Exception
    {
        try
        {
            body();
        }
        catch (T e)
        {
            return e;
        }
        throw new Exception(what + ": no " + typeof(T).Name);
    }

    static byte[] Latin1(string s) { return Encoding.GetEncoding(28591).GetBytes(s); }

    // -- fixtures ---------------------------------------------------------

    static string Env(string name)
    {
        string value = Environment.GetEnvironmentVariable(name);
        if (string.IsNullOrEmpty(value))
            throw new Exception(name + " is not set");
        return value;
    }

    static int counter;

    static string NewDir()
    {
        string dir = Path.Combine(scratch, "d" + Interlocked.Increment(ref counter));
        Directory.CreateDirectory(dir);
        return dir;
    }

    sealed class VirtualPrinter : IDisposable
    {
        readonly Process process;
        public readonly string Out;
        public readonly int PortNumber;
        public string Setting { get { return "NET,127.0.0.1," + PortNumber; } }

        public VirtualPrinter(params string[] options)
        {
            Out = NewDir();
            var info = new ProcessStartInfo(Env("MOZELABEL_CLI"),
                "serve --listen 127.0.0.1:0 --out " + Out + " " + string.Join(" ", options));
            info.UseShellExecute = false;
            info.RedirectStandardOutput = true;
            info.RedirectStandardError = true;
            process = Process.Start(info);
            process.ErrorDataReceived += (sender, e) => { };
            process.BeginErrorReadLine();
            string line;
            while ((line = process.StandardOutput.ReadLine()) != null)
            {
                Match m = Regex.Match(line, @"^listening on 127\.0\.0\.1:(\d+),");
                if (m.Success)
                {
                    PortNumber = int.Parse(m.Groups[1].Value);
                    return;
                }
            }
            throw new Exception("the virtual printer did not start");
        }

        public string[] Labels(int count)
        {
            var deadline = DateTime.UtcNow.AddSeconds(10);
            string[] files;
            while ((files = Directory.GetFiles(Out, "label-*.png")).Length < count && DateTime.UtcNow < deadline)
                Thread.Sleep(50);
            Array.Sort(files, StringComparer.Ordinal);
            return files;
        }

        public string Log() { return File.ReadAllText(Path.Combine(Out, "vprinter.log")); }

        public void Dispose()
        {
            if (!process.HasExited)
                process.Kill();
            process.WaitForExit();
            process.Dispose();
        }
    }

    static string[] Zbar(string png)
    {
        var info = new ProcessStartInfo("zbarimg", "-q --nodbus " + png);
        info.UseShellExecute = false;
        info.RedirectStandardOutput = true;
        info.RedirectStandardError = true;
        using (Process p = Process.Start(info))
        {
            string text = p.StandardOutput.ReadToEnd();
            p.StandardError.ReadToEnd();
            p.WaitForExit();
            string[] lines = text.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
            Array.Sort(lines, StringComparer.Ordinal);
            return lines;
        }
    }

    /// <summary>A printer on a FILE port; the bytes it sent are read back from the file.</summary>
    static byte[] Sent(Action<LabelPrinter> body, Encoding encoding = null)
    {
        string file = Path.Combine(NewDir(), "out.prn");
        using (var p = encoding == null ? new LabelPrinter("ML-310") : new LabelPrinter("ML-310", encoding))
        {
            p.Open("FILE," + file);
            body(p);
        }
        return File.ReadAllBytes(file);
    }

    static int ClosedLoopbackPort()
    {
        var l = new TcpListener(IPAddress.Loopback, 0);
        l.Start();
        int port = ((IPEndPoint)l.LocalEndpoint).Port;
        l.Stop();
        return port;
    }

    // -- tests ------------------------------------------------------------

    static void CommandsSendTheirLines()
    {
        var cases = new List<KeyValuePair<Action<LabelPrinter>, string>>
        {
            Case(p => p.Setup(60, 40), "SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\n"),
            Case(p => p.Setup(50, 30, speed: 2, density: 10, gap: false, distance: 2, offset: 1),
                 "SIZE 50mm,30mm\r\nSPEED 2\r\nDENSITY 10\r\nBLINE 2mm,1mm\r\n"),
            Case(p => p.Clear(), "CLS\r\n"),
            Case(p => p.PrintLabel(2, copies: 3), "PRINT 2,3\r\n"),
            Case(p => p.FormFeed(), "FORMFEED\r\n"),
            Case(p => p.Feed(120), "FEED 120\r\n"),
            Case(p => p.Home(), "HOME\r\n"),
            Case(p => p.Offset(-2), "OFFSET -2mm\r\n"),
            Case(p => p.Direction(true), "DIRECTION 1\r\n"),
            Case(p => p.SetTear(false), "SET TEAR OFF\r\n"),
            Case(p => p.SetRibbon(), "SET RIBBON ON\r\n"),
            Case(p => p.SetCodePage(1252), "CODEPAGE 1252\r\n"),
            Case(p => p.Learn(), "ZZZLEARN\r\n"),
            Case(p => p.SelfTest(), "SELFTEST\r\n"),
            Case(p => p.Text(40, 30, "mozelabel"), "TEXT 40,30,\"3\",0,1,1,\"mozelabel\"\r\n"),
            Case(p => p.Text(1, 2, "x", font: 12, rotation: Rotation.R90, xMultiplier: 2, yMultiplier: 3),
                 "TEXT 1,2,\"ROMAN.TTF\",90,2,3,\"x\"\r\n"),
            Case(p => p.Block(10, 20, 300, 100, "wrap me", font: 2, rotation: Rotation.R180, yMultiplier: 2,
                              spacing: 4, alignment: 2),
                 "BLOCK 10,20,300,100,\"2\",180,1,2,4,2,\"wrap me\"\r\n"),
            Case(p => p.Barcode(40, 80, "12345678"), "BARCODE 40,80,\"128\",60,1,0,2,2,\"12345678\"\r\n"),
            Case(p => p.Barcode(1, 2, "590123412345", type: BarcodeType.Ean13, height: 80, readable: false,
                                rotation: Rotation.R270, narrow: 3, wide: 5),
                 "BARCODE 1,2,\"EAN13\",80,0,270,3,5,\"590123412345\"\r\n"),
            Case(p => p.QrCode(300, 80, "https://example.org"),
                 "QRCODE 300,80,M,4,A,0,M2,S7,\"https://example.org\"\r\n"),
            Case(p => p.QrCode(1, 2, "A0000", level: QrLevel.H, cellWidth: 6, manual: true, rotation: Rotation.R90,
                               model2: false, mask: QrMask.S0, quote: false),
                 "QRCODE 1,2,H,6,M,90,M1,S0,A0000\r\n"),
            Case(p => p.Pdf417(10, 20, 300, 120, "PDF"), "PDF417 10,20,300,120,0,\"PDF\"\r\n"),
            Case(p => p.Pdf417(10, 20, 300, 120, "PDF", rotation: Rotation.R90, options: "E4,W3"),
                 "PDF417 10,20,300,120,90,E4,W3,\"PDF\"\r\n"),
            Case(p => p.Box(1, 2, 30, 40, thickness: 5), "BOX 1,2,30,40,5\r\n"),
            Case(p => p.Write(new byte[] { 82, 0, 255, 13, 10 }), "R\0\xff\r\n"),
        };
        foreach (var c in cases)
            Bytes(Latin1(c.Value), Sent(c.Key), c.Value.TrimEnd());
    }

    static KeyValuePair<Action<LabelPrinter>, string> Case(Action<LabelPrinter> call, string expected)
    {
        return new KeyValuePair<Action<LabelPrinter>, string>(call, expected);
    }

    static void TextsAreEncoded()
    {
        var cases = new[]
        {
            Tuple.Create(Encoding.GetEncoding(1252), "Grüße €", new byte[] { 0x47, 0x72, 0xfc, 0xdf, 0x65, 0x20, 0x80 }),
            Tuple.Create((Encoding)new UTF8Encoding(false), "Grüße €", Encoding.UTF8.GetBytes("Grüße €")),
            Tuple.Create(Encoding.GetEncoding(936), "标签", new byte[] { 0xb1, 0xea, 0xc7, 0xa9 }),
        };
        foreach (var c in cases)
        {
            byte[] expected = Latin1("TEXT 0,0,\"3\",0,1,1,\"").Concat(c.Item3).Concat(Latin1("\"\r\n")).ToArray();
            Bytes(expected, Sent(p => p.Text(0, 0, c.Item2), c.Item1), c.Item1.WebName);
        }
        // Bytes go as they are, whatever the encoding.
        Bytes(Latin1("TEXT 0,0,\"3\",0,1,1,\"\xfc\"\r\n"), Sent(p => p.Text(0, 0, new byte[] { 0xfc })), "bytes");
    }

    static void TextsAreRefused()
    {
        byte[] sent = Sent(p =>
        {
            Throws<EncoderFallbackException>(() => p.Text(0, 0, "é"), "ASCII by default");
            Throws<ArgumentException>(() => p.Text(0, 0, "a\0b"), "a NUL inside");
            Throws<ArgumentException>(() => p.QrCode(0, 0, "say \"hi\""), "a quote inside quotes");
            Throws<ArgumentNullException>(() => p.Text(0, 0, (string)null), "null");
            var e = Throws<ArgumentException>(() => p.Text(0, 0, "two\r\nlines"), "a line break");
            Equal((int)ResultCode.Parameter, ((MozeArgumentException)e.InnerException).Code, "code");
        });
        Equal(0, sent.Length, "bytes sent");
    }

    static void Pictures()
    {
        string png = Path.Combine(Env("MOZE_FIXTURES"), "images", "mono.png");
        byte[] fromPath = Sent(p => p.Bitmap(5, 6, png));
        byte[] header = Latin1("BITMAP 5,6,5,23,0\r\n");
        Bytes(header, fromPath.Take(header.Length).ToArray(), "header");
        Equal(header.Length + 5 * 23, fromPath.Length, "raster size");
        // run-tests gives the program a temporary folder of its own.
        int before = Directory.GetFiles(Path.GetTempPath()).Length;
        Bytes(fromPath, Sent(p => p.Bitmap(5, 6, File.ReadAllBytes(png))), "from bytes");
        var e = Throws<MozeException>(() => Sent(p => p.Bitmap(0, 0, Latin1("not a picture"))), "not a picture");
        Equal((int)ResultCode.ImageLoad, e.Code, "code");
        Equal(before, Directory.GetFiles(Path.GetTempPath()).Length, "temporary files left");

        // A grey picture is all black by threshold, a mixture by diffusion.
        string grey = Path.Combine(Env("MOZE_FIXTURES"), "images", "grey.png");
        byte[] threshold = Sent(p => { p.SetDither(Dither.Threshold); p.Bitmap(0, 0, grey); });
        byte[] diffusion = Sent(p => p.Bitmap(0, 0, grey));
        True(!threshold.SequenceEqual(diffusion), "threshold and diffusion give the same raster");
        Throws<MozeArgumentException>(() => Sent(p => p.SetDither((Dither)2)), "dither 2");

        // Raw pixels: a white row with one black pixel, as BGRA with a padded stride.
        byte[] bgra = new byte[2 * 40];
        for (int i = 0; i < bgra.Length; i++) bgra[i] = 255;
        bgra[4] = bgra[5] = bgra[6] = 0;
        byte[] raw = Sent(p => p.BitmapPixels(1, 2, 9, 2, 40, PixelFormat.Bgra32, bgra));
        Bytes(Latin1("BITMAP 1,2,2,2,0\r\n\xBF\xFF\xFF\xFF"), raw, "pixels");
        Throws<ArgumentException>(() => Sent(p => p.BitmapPixels(0, 0, 9, 3, 40, PixelFormat.Bgra32, bgra)),
                                  "rows past the array");
    }

    // The C function itself, for the bytes the binding's call must match.
    [DllImport("libmozelabel.so.1", CallingConvention = CallingConvention.Cdecl, EntryPoint = "KVAD_TextPicture")]
    static extern int RawTextPicture(PrinterHandle handle, int x, int y, byte[] font, int height, int rotation,
                                     int style, byte[] text);

    static byte[] Utf8z(string text) { return Encoding.UTF8.GetBytes(text + "\0"); }

    static void TextPictures()
    {
        const string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        var cases = new[]
        {
            // text, font, height, rotation, style; the rotation and style as the C function takes them
            Tuple.Create("Label 42", "DejaVu Sans", 32, Rotation.R0, (TextStyle)0, 0, 0),
            Tuple.Create("标签打印机", "WenQuanYi Micro Hei", 40, Rotation.R90, (TextStyle)0, 1, 0),
            Tuple.Create("مرحبا بالعالم", dejavu, 36, Rotation.R0, TextStyle.Bold | TextStyle.Underline, 0, 5),
            Tuple.Create("two\nlines", "DejaVu Sans", 24, Rotation.R270, TextStyle.Italic, 3, 2),
        };
        // GBK as the printer's encoding: the text must not go through it.
        Encoding gbk = Encoding.GetEncoding(936);
        foreach (var c in cases)
        {
            byte[] wrapped = Sent(p => p.TextPicture(10, 20, c.Item1, font: c.Item2, height: c.Item3,
                                                     rotation: c.Item4, style: c.Item5), gbk);
            byte[] raw = Sent(p => Equal(0, RawTextPicture(p.Handle, 10, 20, Utf8z(c.Item2), c.Item3, c.Item6, c.Item7,
                                                           Utf8z(c.Item1)), "C function"));
            Bytes(raw, wrapped, c.Item1);
            True(Encoding.ASCII.GetString(wrapped).StartsWith("BITMAP 10,20,"), c.Item1 + ": no BITMAP");
        }
        foreach (string font in new[] { "No Such Family Anywhere", "/nonexistent/folder/font.ttf" })
        {
            MozeException e = null;
            byte[] sent = Sent(p => e = Throws<MozeException>(() => p.TextPicture(0, 0, "x", font, 30), font));
            Equal((int)ResultCode.FontNotFound, e.Code, font + " code");
            Equal(-105, e.Code, font + " code");
            Equal("KVAD_TextPicture", e.Function, font + " function");
            True(e.Detail.Contains("'" + font + "'"), font + " detail: " + e.Detail);
            Equal(0, sent.Length, font + ": bytes sent");
        }
        Throws<ArgumentException>(() => Sent(p => p.TextPicture(0, 0, "a\0b", "DejaVu Sans", 30)), "a NUL");
        Throws<EncoderFallbackException>(() => Sent(p => p.TextPicture(0, 0, "\ud800", "DejaVu Sans", 30)),
                                         "a lone surrogate");
    }

    static void DrawingBitmaps()
    {
        string images = Path.Combine(Env("MOZE_FIXTURES"), "images");
        // Every fixture whose pixels Mono's GDI+ (libgdiplus) decodes as the
        // library does, so the raster must be the same. Left out: JPEG (lossy
        // decoders may round apart), and what libgdiplus reads otherwise: a
        // 32-bit BMP with colour masks (refused) and 4-bit RLE (other pixels).
        var unlike = new HashSet<string> { "colour.jpg", "grey.jpg", "colour32_fields.bmp", "rle4.bmp" };
        var names = File.ReadAllLines(Path.Combine(images, "rasters.txt")).Select(l => l.Split(' ')[0])
                        .Where(n => !unlike.Contains(n)).ToArray();
        True(names.Length > 0, "no fixtures listed");
        foreach (string name in names)
        {
            string file = Path.Combine(images, name);
            byte[] expected = Sent(p => p.Bitmap(3, 4, file));
            using (var image = new System.Drawing.Bitmap(file))
                Bytes(expected, Sent(p => p.Bitmap(3, 4, image)), name);
        }
        // The same picture as ARGB rows stored bottom-up (a negative stride)
        // and top-down: grey stripes, one row transparent.
        const int width = 7, height = 5, stride = width * 4;
        byte[] topDown = new byte[stride * height];
        for (int row = 0; row < height; row++)
            for (int col = 0; col < width; col++)
            {
                int i = row * stride + col * 4;
                topDown[i] = topDown[i + 1] = topDown[i + 2] = (byte)(row * 60 + col * 5);
                topDown[i + 3] = (byte)(row == 2 ? 0 : 255);
            }
        byte[] bottomUp = new byte[topDown.Length];
        for (int row = 0; row < height; row++)
            Buffer.BlockCopy(topDown, row * stride, bottomUp, (height - 1 - row) * stride, stride);
        byte[] fromArray = Sent(p => p.BitmapPixels(0, 0, width, height, stride, PixelFormat.Bgra32, topDown));
        GCHandle pinned = GCHandle.Alloc(bottomUp, GCHandleType.Pinned);
        try
        {
            IntPtr lastRow = IntPtr.Add(pinned.AddrOfPinnedObject(), (height - 1) * stride);
            using (var image = new System.Drawing.Bitmap(width, height, -stride,
                                                         System.Drawing.Imaging.PixelFormat.Format32bppArgb, lastRow))
                Bytes(fromArray, Sent(p => p.Bitmap(0, 0, image)), "bottom-up rows");
        }
        finally
        {
            pinned.Free();
        }
        Throws<ArgumentNullException>(() => Sent(p => p.Bitmap(0, 0, (System.Drawing.Bitmap)null)), "null");
    }

    // The child of MissingLibrary: the library's version, or why it is missing.
    static int PrintVersion()
    {
        try
        {
            Console.WriteLine("version " + Library.Version);
            return 0;
        }
        catch (LibraryNotFoundException e)
        {
            Console.WriteLine(e.Message);
            return 3;
        }
    }

    static void MissingLibrary()
    {
        string empty = NewDir();
        string built = Env("MOZE_BUILT_LIBRARY");
        string notALibrary = Path.Combine(empty, "libmozelabel.so.1.txt");
        File.WriteAllText(notALibrary, new string('x', 4096));
        string program = typeof(BindingTest).Assembly.Location;
        var cases = new[]
        {
            // (MOZELABEL_LIBRARY, exit code, texts the output must hold)
            Tuple.Create((string)null, 3, new[] {
                "the mozelabel library could not be loaded; tried:",
                "  " + Path.Combine(empty, "libmozelabel.so.1") + ": no such file",
                "  " + Path.Combine(Path.GetDirectoryName(program), "libmozelabel.so.1") + ": no such file",
                "set MOZELABEL_LIBRARY to the full path of libmozelabel.so.1" }),
            Tuple.Create(Path.Combine(empty, "libmozelabel.so.1"), 3, new[] {
                "tried:\n  " + Path.Combine(empty, "libmozelabel.so.1") + ": no such file\ninstall the library" }),
            Tuple.Create(notALibrary, 3, new[] { "  " + notALibrary + ": ", "invalid ELF header" }),
            // Named by its path, the library loads with nothing on the search path.
            Tuple.Create(built, 0, new[] { "version 1210" }),
        };
        foreach (var c in cases)
        {
            var info = new ProcessStartInfo("mono", "--debug \"" + program + "\" --print-version");
            info.UseShellExecute = false;
            info.RedirectStandardOutput = true;
            info.EnvironmentVariables["LD_LIBRARY_PATH"] = empty;
            if (c.Item1 == null)
                info.EnvironmentVariables.Remove("MOZELABEL_LIBRARY");
            else
                info.EnvironmentVariables["MOZELABEL_LIBRARY"] = c.Item1;
            using (Process child = Process.Start(info))
            {
                string output = child.StandardOutput.ReadToEnd();
                child.WaitForExit();
                Equal(c.Item2, child.ExitCode, "exit code with MOZELABEL_LIBRARY=" + c.Item1 + ": " + output);
                foreach (string text in c.Item3)
                    True(output.Contains(text), "MOZELABEL_LIBRARY=" + c.Item1 + ": no <" + text + "> in:\n" + output);
            }
        }
    }

    static void PendingBytes()
    {
        byte[] sent = Sent(p =>
        {
            Throws<MozeArgumentException>(() => p.Setup(60, 40, speed: 9), "speed 9");
            Equal(16, p.PendingBytes, "queued");
            p.SendPending();
            Equal(0, p.PendingBytes, "queued after sending");
        });
        Bytes(Latin1("SIZE 60mm,40mm\r\n"), sent, "sent");
    }

    static void FullLabel()
    {
        using (var vp = new VirtualPrinter())
        {
            using (var p = new LabelPrinter("ML-310", new UTF8Encoding(false)))
            {
                p.Open(vp.Setting);
                p.Setup(70, 60, speed: 3, density: 9);
                p.SetCodePage(65001);
                p.Direction(false);
                p.Offset(0);
                p.SetTear(true);
                p.SetRibbon(false);
                p.Clear();
                p.Text(20, 20, "Grüße", font: 3);
                p.Block(20, 60, 300, 60, "a block of text that wraps", font: 2, alignment: 2);
                p.Barcode(20, 140, "NET-128-label", height: 80);
                p.Barcode(20, 260, "590123412345", type: BarcodeType.Ean13, height: 60);
                p.QrCode(400, 140, "https://example.org/net", level: QrLevel.Q);
                p.Pdf417(20, 360, 300, 80, "PDF417 from C#");
                p.Box(4, 4, 550, 470, thickness: 3);
                p.Bitmap(400, 360, Path.Combine(Env("MOZE_FIXTURES"), "images", "transparent.png"));
                p.PrintLabel();
                p.Feed(10);
                p.Home();
                p.FormFeed();
                p.Learn();
                p.SelfTest();
            }
            string[] labels = vp.Labels(1);
            Equal(1, labels.Length, "labels");
            Equal("CODE-128:NET-128-label|EAN-13:5901234123457|QR-Code:https://example.org/net",
                  string.Join("|", Zbar(labels[0])), "zbarimg");
            string log = vp.Log();
            True(log.Contains("arrived: BARCODE x2, BITMAP, BLOCK, BOX, CLS, CODEPAGE, DENSITY, DIRECTION, GAP, " +
                              "OFFSET, PDF417, PRINT, QRCODE, SET RIBBON, SET TEAR, SIZE, SPEED, TEXT\n"), log);
            True(log.Contains("since the last label: FEED, FORMFEED, HOME, SELFTEST, ZZZLEARN\n"), log);
        }
    }

    static void StatusAndSerial()
    {
        using (var vp = new VirtualPrinter("--status", "0x44", "--serial", "SN-DOTNET-7"))
        using (var p = new LabelPrinter("ML-310"))
        {
            p.Open(vp.Setting);
            Equal(0x44, p.Status(), "status");
            Equal("SN-DOTNET-7", p.SerialNumber(), "serial number");
            Equal(1210, LabelPrinter.Version, "version");
            Equal(1210, Library.Version, "version");
            p.Write(Latin1("ZZZGETSN\r\n"));
            Bytes(Latin1("\x02SN-DOTNET-7\0"), p.ReadReply(0), "raw reply");
        }
    }

    static void WaitPrinted()
    {
        using (var vp = new VirtualPrinter("--status", "out-of-paper", "--print-time", "300"))
        using (var p = new LabelPrinter("ML-310"))
        {
            p.Open(vp.Setting);
            Equal(PrinterStatus.OutOfPaper, p.StatusFlags(), "status flags");
            var e = Throws<MozeException>(() => p.WaitPrinted(1000), "out of paper");
            Equal((int)ResultCode.PrinterFault, e.Code, "code");
        }
        using (var vp = new VirtualPrinter("--print-time", "300"))
        using (var p = new LabelPrinter("ML-310"))
        {
            p.Open(vp.Setting);
            p.Setup(20, 10);
            p.Clear();
            p.Box(2, 2, 40, 40);
            p.PrintLabel();
            var e = Throws<MozeException>(() => p.WaitPrinted(0), "still printing");
            Equal((int)ResultCode.WaitTimeout, e.Code, "code");
            Equal((PrinterStatus)0, p.WaitPrinted(5000), "idle");
        }
    }

    static void ErrorFamilies()
    {
        using (var vp = new VirtualPrinter())
        {
            var cases = new[]
            {
                Family<HandleException>(() => { var p = new LabelPrinter("ML-310"); p.Dispose(); p.Text(0, 0, "x"); },
                    ResultCode.InvalidHandle, "KVAD_Text", "The handle value specified is incorrect."),
                Family<MozeArgumentException>(() => { using (var p = new LabelPrinter("ML-310")) { p.Open(vp.Setting); p.Setup(60, 40, speed: 9); } },
                    ResultCode.Parameter, "KVAD_Setup", "Parameter is error."),
                Family<PortNotOpenException>(() => { using (var p = new LabelPrinter("ML-310")) p.Barcode(0, 0, "1234"); },
                    ResultCode.NotOpen, "KVAD_BarCode", "IO port not open.\nPlease open the IO port."),
                Family<PortTimeoutException>(() =>
                    {
                        using (var port = new Port(vp.Setting))
                        {
                            port.Timeouts = new Timeouts { ReadInterval = 10, ReadConstant = 100, Open = 1000, WriteConstant = 1000 };
                            port.Open();
                            port.Read(1);
                        }
                    },
                    ResultCode.ReadTimeout, "moze_io_read", "IO port read timeout."),
                Family<ConnectionFailedException>(() => { using (var p = new LabelPrinter("ML-310")) p.Open("NET,127.0.0.1," + ClosedLoopbackPort()); },
                    (ResultCode)111, "PortOpen", "Connection refused"),
                Family<MozeException>(() => { using (var p = new LabelPrinter("MR-58")) { p.Open(vp.Setting); p.Text(0, 0, "x"); } },
                    ResultCode.ModelType, "KVAD_Text", "Printer model type is error."),
            };
            foreach (var c in cases)
            {
                MozeException e = null;
                try
                {
                    c.Cause();
                }
                catch (MozeException caught)
                {
                    e = caught;
                }
                True(e != null, c.Function + ": nothing thrown");
                Equal(c.Type, e.GetType(), c.Function + " class");
                Equal((int)c.Code, e.Code, c.Function + " code");
                Equal(c.Function, e.Function, "function");
                True(e.Message.StartsWith(c.Text, StringComparison.Ordinal), c.Function + " message: " + e.Message);
                Equal(MozeException.MessageFor(e.Code, Language.English), e.Message, "message");
            }
        }
    }

    sealed class FamilyCase
    {
        public Action Cause;
        public Type Type;
        public ResultCode Code;
        public string Function, Text;
    }

    static FamilyCase Family<T>(Action cause, ResultCode code, string function, string text) where T : MozeException
    {
        return new FamilyCase { Cause = cause, Type = typeof(T), Code = code, Function = function, Text = text };
    }

    static void Messages()
    {
        Equal("IO错误：端口未打开。\n请先打开端口！", MozeException.MessageFor(-309, Language.Chinese), "-309 zh");
        Equal("MOZE 打印错误！", MozeException.MessageFor(-100, Language.Chinese), "-100 zh");
        Equal("LIBUSB：No IO Device. Please confirm the deviced has connected.",
              MozeException.MessageFor(-1104, Language.English), "-1104 en");
        Equal("No such file or directory", MozeException.MessageFor(2, Language.English), "ENOENT");
        MozeException.MessageLanguage = Language.Chinese;
        try
        {
            var e = Throws<PortNotOpenException>(() => { using (var p = new LabelPrinter("ML-310")) p.Clear(); }, "zh");
            Equal("IO错误：端口未打开。\n请先打开端口！", e.Message, "exception in Chinese");
        }
        finally
        {
            MozeException.MessageLanguage = Language.English;
        }
    }

    static void DisposedPrinter()
    {
        var calls = new Action<LabelPrinter>[]
        {
            p => p.Open("FILE," + Path.Combine(scratch, "never.prn")), p => p.Close(), p => p.Write(new byte[] { 1 }),
            p => p.Read(1), p => p.ReadReply(0), p => p.Setup(60, 40), p => p.Clear(), p => p.PrintLabel(),
            p => p.Text(0, 0, "x"), p => p.Block(0, 0, 1, 1, "x"), p => p.Barcode(0, 0, "1"),
            p => p.QrCode(0, 0, "x"), p => p.Pdf417(0, 0, 1, 1, "x"), p => p.Box(0, 0, 1, 1),
            p => p.Bitmap(0, 0, "x.png"), p => p.Status(), p => p.SerialNumber(), p => p.SendPending(),
            p => { int n = p.PendingBytes; }, p => p.Kill(), p => { var t = p.Timeouts; },
        };
        var printer = new LabelPrinter("ML-310");
        printer.Dispose();
        printer.Dispose();
        True(printer.IsDisposed && printer.Handle.IsInvalid, "disposed");
        foreach (var call in calls)
            Equal((int)ResultCode.InvalidHandle, Throws<HandleException>(() => call(printer), "call").Code, "code");
        True(!File.Exists(Path.Combine(scratch, "never.prn")), "nothing opened");
    }

    static void DisposedPort()
    {
        var calls = new Action<Port>[]
        {
            p => p.Open(), p => p.Close(), p => p.Write(new byte[] { 1 }), p => p.Read(1), p => p.ReadAvailable(),
            p => p.Flush(), p => p.Kill(), p => { var t = p.Timeouts; }, p => { var u = p.Uri; },
            p => { var k = p.Type; }, p => p.Control(1, new byte[] { 1 }),
        };
        var port = new Port("FILE," + Path.Combine(scratch, "port.prn"));
        port.Dispose();
        port.Dispose();
        foreach (var call in calls)
            Throws<HandleException>(() => call(port), "call");
    }

    /// <summary>Whether a second printer gets the status answered: the virtual
    /// printer serves one connection after another, so one never closed keeps
    /// it busy past the read's 2 s limit.</summary>
    static bool Answered(string setting)
    {
        using (var p = new LabelPrinter("ML-310"))
        {
            p.Open(setting);
            try
            {
                p.Status();
            }
            catch (PortTimeoutException)
            {
                return false;
            }
            return true;
        }
    }

    static void Abandon(string setting)
    {
        var p = new LabelPrinter("ML-310");
        p.Open(setting);
        p.Status();
    }

    static void ReleaseClosesTheConnection()
    {
        using (var vp = new VirtualPrinter())
        {
            using (var p = new LabelPrinter("ML-310"))
            {
                p.Open(vp.Setting);
                p.Status();
            }
            True(Answered(vp.Setting), "after Dispose");
            Abandon(vp.Setting);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            True(Answered(vp.Setting), "after the finalizer");
            // The check can fail: a live printer keeps the far end busy.
            using (var held = new LabelPrinter("ML-310"))
            {
                held.Open(vp.Setting);
                held.Status();
                True(!Answered(vp.Setting), "while another connection is open");
            }
        }
    }

    static void PortBasics()
    {
        var kinds = new[]
        {
            Tuple.Create("FILE,x.prn", PortType.File), Tuple.Create("LPT1", PortType.Lpt),
            Tuple.Create("USB", PortType.Usb), Tuple.Create("COM1,9600", PortType.Serial),
            Tuple.Create("NET,127.0.0.1", PortType.Net),
        };
        foreach (var k in kinds)
            using (var port = new Port(k.Item1))
                Equal(k.Item2, port.Type, k.Item1);
        using (var port = new Port(PortType.Net))
        {
            var wanted = new Timeouts { ReadInterval = 1, ReadMultiplier = 2, ReadConstant = 3, WriteMultiplier = 4,
                                        WriteConstant = 5, Open = 6 };
            port.Timeouts = wanted;
            Equal(wanted, port.Timeouts, "timeouts");
            Equal("", port.Uri, "no URI");
            port.Uri = "moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=9";
            Equal("moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=9", port.Uri, "URI");
        }
        using (var vp = new VirtualPrinter("--status", "7"))
        using (var port = new Port(vp.Setting))
        {
            Equal("moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=" + vp.PortNumber, port.Uri, "URI");
            port.Open();
            Equal(3, port.Write(new byte[] { 0x1b, 0x21, 0x3f }), "written");
            Bytes(new byte[] { 7 }, port.Read(1), "status byte");
        }
        Equal((int)ResultCode.IoSetting, Throws<MozeException>(() => new Port("NOPE"), "bad setting").Code, "code");
    }

    static void PortKill()
    {
        using (var vp = new VirtualPrinter())
        using (var port = new Port(vp.Setting))
        {
            port.Timeouts = new Timeouts { ReadInterval = 10, ReadConstant = 20000, Open = 1000, WriteConstant = 1000 };
            port.Open();
            object outcome = null;
            var reader = new Thread(() =>
            {
                try { outcome = port.Read(10); } catch (Exception e) { outcome = e; }
            });
            reader.Start();
            Thread.Sleep(200);
            True(reader.IsAlive, "the read is running");
            var watch = Stopwatch.StartNew();
            port.Kill();
            True(reader.Join(5000), "the read ended");
            True(watch.Elapsed.TotalSeconds < 3, "the read ran to its 20 s limit");
            True(outcome is byte[] && ((byte[])outcome).Length == 0, "read: " + outcome);
            Equal(0, port.Write(Latin1("HOME\r\n")), "written after the kill");
        }
    }

    static void PrinterKill()
    {
        using (var vp = new VirtualPrinter())
        using (var printer = new LabelPrinter("ML-310"))
        {
            Equal((int)ResultCode.NotOpen, Throws<PortNotOpenException>(() => printer.Kill(), "no port").Code, "code");
            printer.Open(vp.Setting);
            var wanted = new Timeouts { ReadInterval = 10, ReadConstant = 20000, Open = 1000, WriteConstant = 1000 };
            printer.Timeouts = wanted;
            Equal(wanted.ReadConstant, printer.Timeouts.ReadConstant, "read constant");
            object outcome = null;
            var reader = new Thread(() =>
            {
                try { outcome = printer.Read(10); } catch (Exception e) { outcome = e; }
            });
            reader.Start();
            Thread.Sleep(200);
            True(reader.IsAlive, "the read is running");
            var watch = Stopwatch.StartNew();
            printer.Kill();
            True(reader.Join(5000), "the read ended");
            True(watch.Elapsed.TotalSeconds < 3, "the read ran to its 20 s limit");
            True(outcome is byte[] && ((byte[])outcome).Length == 0, "read: " + outcome);
        }
    }

    static void Trace()
    {
        string dir = NewDir();
        string trace = Path.Combine(dir, "trace.txt");
        Library.SetTraceFile(trace);
        try
        {
            using (var port = new Port("FILE," + Path.Combine(dir, "out.prn")))
            {
                port.Open();
                port.Write(Latin1("ABC"));
            }
        }
        finally
        {
            Library.SetTraceFile(null);
        }
        string text = File.ReadAllText(trace);
        True(text.Contains("+moze_io_open") && text.Contains("[DUMP(3):0x41 0x42 0x43 ]."), text);
        using (var port = new Port("FILE," + Path.Combine(dir, "out2.prn")))
            port.Open();
        Equal(text, File.ReadAllText(trace), "after tracing is off");
    }

    static void Queue()
    {
        // No print service answers at a closed loopback port.
        Environment.SetEnvironmentVariable("CUPS_SERVER", "127.0.0.1:" + ClosedLoopbackPort());
        using (var p = new LabelPrinter("ML-310"))
        {
            var e = Throws<ConnectionFailedException>(() => p.OpenQueue("Warehouse_Label_2"), "queue");
            Equal(111, e.Code, "code");
            Equal("DriverPortOpen", e.Function, "function");
            Equal("no CUPS scheduler is running (connection refused)", e.Detail, "detail");
        }
    }

    static void WrongArguments()
    {
        var model = Throws<ArgumentException>(() => new LabelPrinter("ML-9999"), "unknown model");
        Equal("model", model.ParamName, "model parameter");
        True(model.Message.StartsWith("unknown model 'ML-9999'; the models are ML-200, ML-200E, ML-240, ML-310"),
             "model message: " + model.Message);
        var inner = (MozeException)model.InnerException;
        Equal(-8, inner.Code, "model code");
        Equal("PrinterCreator", inner.Function, "model function");
        True(inner.Message.StartsWith("Unable to identify the printer model."), "model text: " + inner.Message);
        foreach (string name in LabelPrinter.Models)
            using (new LabelPrinter(name)) { }
        using (var vp = new VirtualPrinter())
        using (var p = new LabelPrinter("ML-310"))
        {
            p.Open(vp.Setting);
            var text = Throws<ArgumentException>(() => p.Text(10, 10, "two\nlines"), "line break");
            Equal("content", text.ParamName, "line break parameter");
            True(text.Message.Contains("holds a line break (CR or LF)"), "line break message: " + text.Message);
            Equal(-1, ((MozeException)text.InnerException).Code, "line break code");
            string missing = System.IO.Path.Combine(System.IO.Path.GetTempPath(), "mozelabel-no-such-picture.png");
            var picture = Throws<System.IO.FileNotFoundException>(() => p.Bitmap(0, 0, missing), "missing picture");
            Equal(missing, picture.FileName, "picture path");
            // A 1-bit BMP of 700 x 1: wider than the ML-310's 576 dots.
            byte[] bmp = new byte[14 + 40 + 8 + 88];
            bmp[0] = (byte)'B'; bmp[1] = (byte)'M';
            BitConverter.GetBytes(bmp.Length).CopyTo(bmp, 2);
            BitConverter.GetBytes(14 + 40 + 8).CopyTo(bmp, 10);
            BitConverter.GetBytes(40).CopyTo(bmp, 14);
            BitConverter.GetBytes(700).CopyTo(bmp, 18);
            BitConverter.GetBytes(1).CopyTo(bmp, 22);
            BitConverter.GetBytes((short)1).CopyTo(bmp, 26);
            BitConverter.GetBytes((short)1).CopyTo(bmp, 28);
            bmp[58] = bmp[59] = bmp[60] = 255;  // palette entry 1: white
            var size = Throws<MozeException>(() => p.Bitmap(0, 0, bmp), "too wide");
            Equal(-25, size.Code, "size code");
            Equal("picture 700 x 1 dots; the ML-310 takes 1 to 576 dots wide and 1 to 65535 rows", size.Detail,
                  "size detail");
            True(size.Message.StartsWith("Image size out of range"), "size message: " + size.Message);
        }
    }

    static void RefusedSetting()
    {
        const string reason = "port (field 3) '99999' refused, a port is a decimal number from 1 to 65535";
        using (var p = new LabelPrinter("ML-310"))
        {
            var e = Throws<MozeException>(() => p.Open("NET,127.0.0.1,99999"), "open");
            Equal(-301, e.Code, "code");
            Equal(reason, e.Detail, "detail");
            True(e.ToString().EndsWith("(" + reason + ")"), "text: " + e);
            var baud = Throws<MozeException>(() => p.Open("COM1,9601"), "baud rate");
            Equal(-351, baud.Code, "baud rate code");
            True(baud.Detail.StartsWith("baud rate (field 2) '9601' refused"), "baud rate detail: " + baud.Detail);
        }
        var made = Throws<MozeException>(() => new Port("NET,127.0.0.1,99999"), "port");
        Equal(reason, made.Detail, "port detail");
    }

    static void Example()
    {
        using (var vp = new VirtualPrinter())
        {
            int rc = MozelabelExample.Program.Main(new[] { vp.Setting });
            Equal(0, rc, "exit code");
            string[] labels = vp.Labels(1);
            Equal(1, labels.Length, "labels");
            Equal("CODE-128:12345678|QR-Code:https://example.org", string.Join("|", Zbar(labels[0])), "zbarimg");
        }
    }
}
