package org.mozelabel;

import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.PointerByReference;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.EnumSet;
import java.util.Set;

/**
 * A printer handle for one model of the library's table, with one method
 * per label command. {@link #close()} releases the handle and its port
 * (use try-with-resources); {@link #closePort()} only closes the port.
 * Calls from several threads run one after another, each whole (a label
 * of several calls from two threads can still interleave); {@link #kill()}
 * and close() from another thread stop a call that waits for a stalled
 * printer, and close() waits for it.
 */
public class Printer extends NativeHandle {
    private final MozelabelLibrary lib;
    private final Charset charset;
    private final String model;

    /** A printer whose texts are strict ASCII. */
    public Printer(String model) {
        this(model, StandardCharsets.US_ASCII);
    }

    /**
     * @param model   a model name of the library's table
     * @param charset encodes string texts into the printer's bytes; it has to
     *                match the printer's code page (UTF-8 with code page 65001)
     */
    public Printer(String model, Charset charset) {
        super(create(model), Mozelabel.library()::PrinterDestroy, "PrinterDestroy");
        this.lib = Mozelabel.library();
        this.charset = charset;
        this.model = model;
    }

    private static Pointer create(String model) {
        PointerByReference out = new PointerByReference();
        MozeException.check(Mozelabel.library().PrinterCreator(out, Text.encode(model, StandardCharsets.UTF_8, "model")),
                "PrinterCreator");
        return out.getValue();
    }

    public String getModel() {
        return model;
    }

    private byte[] text(String value) {
        return Text.encode(value, charset, "content");
    }

    // -- port -----------------------------------------------------------------

    /** Opens the port of a setting string or port URI ("NET,192.168.1.100", "FILE,label.prn"). */
    public void open(String setting) {
        byte[] s = Text.path(setting);
        MozeException.checkSetting(code(h -> lib.PortOpen(h, s)), "PortOpen", s);
    }

    /** Opens the port that the installed printer queue prints through; on Windows the name goes as UTF-16. */
    public void openQueue(String name) {
        NameCall c = NameCall.openQueue(lib, NameCall.wide("DriverPortOpenW"), name);
        run(c.function, c.call);
    }

    /** Closes the port; the handle stays. */
    public void closePort() {
        run("PortClose", lib::PortClose);
    }

    /** The open port; it stays the printer's. */
    private Pointer openPort() {
        PointerByReference out = new PointerByReference();
        run("GetPrinterPort", h -> lib.GetPrinterPort(h, out));
        return out.getValue();
    }

    /** The open port's six timeouts; {@link MozeException.PortNotOpen} without an open port. */
    public Timeouts timeouts() {
        Timeouts t = new Timeouts();
        MozeException.check(lib.moze_io_get_timeout(openPort(), t), "moze_io_get_timeout");
        return t;
    }

    public void setTimeouts(Timeouts timeouts) {
        MozeException.check(lib.moze_io_set_timeout(openPort(), new Timeouts.ByValue(timeouts)), "moze_io_set_timeout");
    }

    /**
     * Stops the write or read that the open port runs, from any thread (the
     * call waiting on the printer returns); later transfers on that port move
     * nothing, so open the port again to print on.
     */
    public void kill() {
        MozeException.check(lib.moze_io_kill(openPort()), "moze_io_kill");
    }

    // -- raw bytes ------------------------------------------------------------

    /** Sends raw bytes; returns the count sent. */
    public int write(byte[] data) {
        IntByReference written = new IntByReference();
        run("WriteDataCounted", h -> lib.WriteDataCounted(h, data, data.length, written));
        return written.getValue();
    }

    /** Reads up to {@code size} bytes within the port's read timeouts. */
    public byte[] read(int size) {
        byte[] buffer = new byte[Math.max(size, 1)];
        IntByReference got = new IntByReference();
        int code = code(h -> lib.ReadData(h, buffer, size, got));
        return received(code, "ReadData", buffer, got);
    }

    /** Reads one reply up to and including the byte {@code end} (ReadDataEOF, no start byte). */
    public byte[] readReply(int end, int size) {
        byte[] buffer = new byte[Math.max(size, 1)];
        IntByReference got = new IntByReference();
        int code = code(h -> lib.ReadDataEOF(h, buffer, 0, size, (byte) 0, (byte) end, got));
        return received(code, "ReadDataEOF", buffer, got);
    }

    static byte[] received(int code, String function, byte[] buffer, IntByReference got) {
        byte[] data = Arrays.copyOf(buffer, got.getValue());
        MozeException.check(code, function, data);
        return data;
    }

    /** Sends the bytes a failed send left queued. */
    public void sendPending() {
        run("SendPending", lib::SendPending);
    }

    /** How many bytes a failed send left queued. */
    public int pendingBytes() {
        IntByReference count = new IntByReference();
        run("GetPendingBytes", h -> lib.GetPendingBytes(h, count));
        return count.getValue();
    }

    // -- media and print control ----------------------------------------------

    /** Label size in mm, speed 1 to 7, density 0 to 15, gap sensor. */
    public void setup(int width, int height, int speed, int density) {
        setup(width, height, speed, density, true, 3, 0);
    }

    /** Label size, speed, density and media sensor: gap or black line of {@code distance} mm at {@code offset}. */
    public void setup(int width, int height, int speed, int density, boolean gap, int distance, int offset) {
        run("KVAD_Setup", h -> lib.KVAD_Setup(h, width, height, speed, density, gap ? 1 : 0, distance, offset));
    }

    public void clear() {
        run("KVAD_ClearBuffer", lib::KVAD_ClearBuffer);
    }

    /** Prints the label: {@code sets} sets of {@code copies} copies. */
    public void print(int sets, int copies) {
        run("KVAD_Print", h -> lib.KVAD_Print(h, sets, copies));
    }

    public void formFeed() {
        run("KVAD_FormFeed", lib::KVAD_FormFeed);
    }

    public void feed(int length) {
        run("KVAD_Feed", h -> lib.KVAD_Feed(h, length));
    }

    public void home() {
        run("KVAD_Home", lib::KVAD_Home);
    }

    public void offset(int distance) {
        run("KVAD_Offset", h -> lib.KVAD_Offset(h, distance));
    }

    public void direction(boolean reverse) {
        run("KVAD_Direction", h -> lib.KVAD_Direction(h, reverse ? 1 : 0));
    }

    public void setTear(boolean on) {
        run("KVAD_SetTear", h -> lib.KVAD_SetTear(h, on ? 1 : 0));
    }

    public void setRibbon(boolean on) {
        run("KVAD_SetRibbon", h -> lib.KVAD_SetRibbon(h, on ? 1 : 0));
    }

    /** The printer's code page for the texts that follow; keep the charset in step. */
    public void setCodePage(int codePage) {
        run("KVAD_SetCodePage", h -> lib.KVAD_SetCodePage(h, codePage));
    }

    public void learn() {
        run("KVAD_Learn", lib::KVAD_Learn);
    }

    public void selfTest() {
        run("KVAD_SelfTest", lib::KVAD_SelfTest);
    }

    // -- content --------------------------------------------------------------

    /** One line of text in font 3, unrotated, unmagnified. */
    public void text(int x, int y, String content) {
        text(x, y, 3, Constants.Rotation.R0, 1, 1, content);
    }

    public void text(int x, int y, int font, Constants.Rotation rotation, int xMultiplier, int yMultiplier,
            String content) {
        byte[] c = text(content);
        run("KVAD_Text", h -> lib.KVAD_Text(h, x, y, font, rotation.value, xMultiplier, yMultiplier, c));
    }

    public void block(int x, int y, int width, int height, int font, Constants.Rotation rotation, int xMultiplier,
            int yMultiplier, int spacing, int alignment, String content) {
        byte[] c = text(content);
        run("KVAD_Block", h -> lib.KVAD_Block(h, x, y, width, height, font, rotation.value, xMultiplier, yMultiplier,
                spacing, alignment, c));
    }

    /** A linear barcode with its human-readable line, unrotated, narrow and wide 2. */
    public void barcode(int x, int y, Constants.BarcodeType type, int height, String content) {
        barcode(x, y, type, height, true, Constants.Rotation.R0, 2, 2, content);
    }

    public void barcode(int x, int y, Constants.BarcodeType type, int height, boolean readable,
            Constants.Rotation rotation, int narrow, int wide, String content) {
        byte[] c = text(content);
        run("KVAD_BarCode", h -> lib.KVAD_BarCode(h, x, y, type.value, height, readable ? 1 : 0, rotation.value, narrow,
                wide, c));
    }

    /** A QR code of {@code content} between the double quotes the printer takes (automatic mode, model 2, mask 7). */
    public void qrcode(int x, int y, Constants.QrLevel level, int cellWidth, String content) {
        if (content.indexOf('"') >= 0) {
            throw new IllegalArgumentException("content holds a double quote: pass the field to qrcodeField");
        }
        qrcodeField(x, y, level, cellWidth, false, Constants.Rotation.R0, true, Constants.QrMask.S7,
                "\"" + content + "\"");
    }

    /** A QR code whose data field goes to the printer as given. */
    public void qrcodeField(int x, int y, Constants.QrLevel level, int cellWidth, boolean manual,
            Constants.Rotation rotation, boolean model2, Constants.QrMask mask, String field) {
        byte[] c = text(field);
        run("KVAD_QrCode", h -> lib.KVAD_QrCode(h, x, y, level.value, cellWidth, manual ? 1 : 0, rotation.value,
                model2 ? 1 : 0, mask.value, c));
    }

    /** A PDF417 symbol; {@code options} are further fields ("E4,W3"), or null. */
    public void pdf417(int x, int y, int width, int height, Constants.Rotation rotation, String options,
            String content) {
        byte[] o = options == null || options.isEmpty() ? null : text(options);
        byte[] c = text(content);
        run("KVAD_PDF417", h -> lib.KVAD_PDF417(h, x, y, width, height, rotation.value, o, c));
    }

    public void box(int x1, int y1, int x2, int y2, int thickness) {
        run("KVAD_Box", h -> lib.KVAD_Box(h, x1, y1, x2, y2, thickness));
    }

    /** A picture file (BMP, PNG, JPEG) at (x, y), dithered by the library; on Windows the path goes as UTF-16. */
    public void bitmap(int x, int y, String path) {
        NameCall c = NameCall.bitmap(lib, NameCall.wide("KVAD_BitMapW"), x, y, 0, path);
        run(c.function, c.call);
    }

    /** A picture from the bytes of a BMP, PNG or JPEG file in memory. */
    public void bitmap(int x, int y, byte[] data) {
        run("KVAD_BitMapData", h -> lib.KVAD_BitMapData(h, x, y, 0, data, data.length));
    }

    /** A picture from raw pixels, the top row first, {@code stride} bytes from one row to the next. */
    public void bitmapPixels(int x, int y, int width, int height, int stride, Constants.PixelFormat format,
            byte[] pixels) {
        run("KVAD_BitMapPixels", h -> lib.KVAD_BitMapPixels(h, x, y, 0, width, height, stride, format.value, pixels));
    }

    /** Text as one picture, unrotated and in the font's regular face: see the full form. */
    public void textPicture(int x, int y, String font, int height, String text) {
        textPicture(x, y, font, height, Constants.Rotation.R0, EnumSet.noneOf(Constants.TextStyle.class), text);
    }

    /**
     * Text in any script and typeface, drawn by the library and printed as one
     * picture at (x, y) dots, for what the printer has no font for.
     *
     * @param font   an installed family ("WenQuanYi Micro Hei") or the path of a font file
     * @param height the line height in dots, 4 to 1000
     * @param style  bold, italic, underline, or an empty set
     * @param text   the text, sent as UTF-8 whatever the printer's charset; line breaks start new lines
     * @throws MozeException with code FONT_NOT_FOUND when the font is not there
     */
    public void textPicture(int x, int y, String font, int height, Constants.Rotation rotation,
            Set<Constants.TextStyle> style, String text) {
        byte[] f = Text.encode(font, StandardCharsets.UTF_8, "font");
        byte[] t = Text.encode(text, StandardCharsets.UTF_8, "text");
        int bits = style.stream().mapToInt(s -> s.value).reduce(0, (a, b) -> a | b);
        int code = code(h -> lib.KVAD_TextPicture(h, x, y, f, height, rotation.value, bits, t));
        if (code == Constants.ResultCode.FONT_NOT_FOUND.value) {
            throw MozeException.of(code, "KVAD_TextPicture", Mozelabel.errorMessage(code), null,
                    "no installed font family and no font file '" + font + "'");
        }
        MozeException.check(code, "KVAD_TextPicture");
    }

    /** How later pictures that are not one-bit become black and white. */
    public void setDither(Constants.Dither method) {
        run("KVAD_SetDither", h -> lib.KVAD_SetDither(h, method.value));
    }

    // -- queries --------------------------------------------------------------

    /** The printer's status byte, 0 to 255. */
    public int status() {
        IntByReference value = new IntByReference(255);
        run("KVAD_GetPrinterStatus", h -> lib.KVAD_GetPrinterStatus(h, value));
        return value.getValue();
    }

    /**
     * Waits until the printer neither prints nor pauses; returns its status
     * byte. An exception with code PRINTER_FAULT (an error bit) or
     * WAIT_TIMEOUT carries the byte the printer last gave in getStatus().
     */
    public int waitPrinted(int timeoutMs) {
        IntByReference status = new IntByReference(255);
        int code = code(h -> lib.KVAD_WaitPrinted(h, timeoutMs, status));
        if (code != 0) {
            throw MozeException.of(code, "KVAD_WaitPrinted", Mozelabel.errorMessage(code), null)
                    .withStatus(status.getValue() & 0xff);
        }
        return status.getValue();
    }

    /** The printer's serial number. */
    public String serialNumber() {
        byte[] buffer = new byte[Constants.SN_SIZE];
        int code = code(h -> lib.KVAD_GetSN(h, buffer));
        MozeException.check(code, "KVAD_GetSN", Text.decode(buffer, StandardCharsets.ISO_8859_1).getBytes(
                StandardCharsets.ISO_8859_1));
        return Text.decode(buffer, StandardCharsets.ISO_8859_1);
    }
}
