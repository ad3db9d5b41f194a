package org.mozelabel;

import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.PointerByReference;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * The port object of the port I/O library (moze_io_*), made from a setting
 * string or port URI, closed until {@link #open()}. {@link #kill()} may be
 * called from another thread while a write or read runs: that transfer
 * stops, and every later one moves nothing. {@link #close()} releases the
 * port, killing a transfer still running in another thread and waiting
 * for it first.
 */
public class Port extends NativeHandle {
    private final MozelabelLibrary lib;

    /** A port of a setting string or port URI. */
    public Port(String setting) {
        super(create(Text.path(setting)), Mozelabel.library()::moze_io_port_destroy, "moze_io_port_destroy");
        this.lib = Mozelabel.library();
    }

    /** A port of a kind, with no URI yet. */
    public Port(Constants.PortType type) {
        super(create(type), Mozelabel.library()::moze_io_port_destroy, "moze_io_port_destroy");
        this.lib = Mozelabel.library();
    }

    private static Pointer create(byte[] setting) {
        PointerByReference out = new PointerByReference();
        MozeException.checkSetting(Mozelabel.library().moze_io_port_creator(out, setting), "moze_io_port_creator",
                setting);
        return out.getValue();
    }

    private static Pointer create(Constants.PortType type) {
        PointerByReference out = new PointerByReference();
        MozeException.check(Mozelabel.library().moze_io_port_creator2(out, type.value), "moze_io_port_creator2");
        return out.getValue();
    }

    @Override
    void beforeWaiting(Pointer handle) {
        lib.moze_io_kill(handle);
    }

    /** The kind of port. */
    public Constants.PortType type() {
        IntByReference type = new IntByReference();
        run("moze_io_get_type", h -> lib.moze_io_get_type(h, type));
        return Constants.PortType.of(type.getValue());
    }

    /** The canonical URI ("" when none is set). */
    public String uri() {
        byte[] buffer = new byte[Constants.URI_SIZE];
        run("moze_io_get_uri", h -> lib.moze_io_get_uri(h, buffer, buffer.length, new IntByReference()));
        return Text.decode(buffer, StandardCharsets.UTF_8);
    }

    public void setUri(String uri) {
        byte[] u = Text.path(uri);
        run("moze_io_set_uri", h -> lib.moze_io_set_uri(h, u));
    }

    public Timeouts timeouts() {
        Timeouts t = new Timeouts();
        run("moze_io_get_timeout", h -> lib.moze_io_get_timeout(h, t));
        return t;
    }

    public void setTimeouts(Timeouts timeouts) {
        Timeouts.ByValue t = new Timeouts.ByValue(timeouts);
        run("moze_io_set_timeout", h -> lib.moze_io_set_timeout(h, t));
    }

    public void open() {
        run("moze_io_open", lib::moze_io_open);
    }

    /** Closes the device or connection; the port can be opened again. */
    public void closePort() {
        run("moze_io_close", lib::moze_io_close);
    }

    public void flush() {
        run("moze_io_flush", lib::moze_io_flush);
    }

    /** Stops a write or read running in another thread, and every later one. */
    public void kill() {
        run("moze_io_kill", lib::moze_io_kill);
    }

    /** Writes all of {@code data}; returns the count sent (less only after a kill). */
    public int write(byte[] data) {
        IntByReference written = new IntByReference();
        run("moze_io_write", h -> lib.moze_io_write(h, data, 0, data.length, written));
        return written.getValue();
    }

    /** Reads {@code count} bytes under the read timeouts. */
    public byte[] read(int count) {
        byte[] buffer = new byte[Math.max(count, 1)];
        IntByReference got = new IntByReference();
        int code = code(h -> lib.moze_io_read(h, buffer, 0, count, got));
        return Printer.received(code, "moze_io_read", buffer, got);
    }

    /** What has arrived, at most {@code size} bytes. */
    public byte[] readAvailable(int size) {
        byte[] buffer = new byte[Math.max(size, 1)];
        IntByReference got = new IntByReference();
        int code = code(h -> lib.moze_io_readexist(h, buffer, 0, size, got));
        return Printer.received(code, "moze_io_readexist", buffer, got);
    }

    /** A backend-specific request; returns the bytes the backend answered. */
    public byte[] control(int id, byte[] in, int outSize) {
        byte[] out = new byte[Math.max(outSize, 1)];
        IntByReference got = new IntByReference();
        run("moze_io_control", h -> lib.moze_io_control(h, id, 0, in, in.length, out, outSize, got));
        return Arrays.copyOf(out, got.getValue());
    }
}
