package org.mozelabel;

import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.Platform;
import com.sun.jna.ptr.IntByReference;
import java.io.File;
import java.lang.reflect.Proxy;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Loading the library and the calls that need no printer.
 *
 * <p>The library is looked for in this order: a path given to
 * {@link #load(String)}, else the environment variable
 * {@code MOZELABEL_LIBRARY} (either is then the only candidate), else the
 * system's by name through JNA's search ({@code jna.library.path}, then the
 * system's loader).
 */
public final class Mozelabel {
    public static final String ENV_VARIABLE = "MOZELABEL_LIBRARY";

    private static MozelabelLibrary library;
    private static String libraryPath;
    private static volatile int language = Constants.Language.ENGLISH.value;

    private Mozelabel() {
    }

    /** Where the library is looked for, in order. */
    public static List<String> candidates(String explicit) {
        if (explicit != null && !explicit.isEmpty()) {
            return Arrays.asList(explicit);
        }
        String env = System.getenv(ENV_VARIABLE);
        if (env != null && !env.isEmpty()) {
            return Arrays.asList(env);
        }
        return Platform.isWindows() ? Arrays.asList("mozelabel") : Arrays.asList("mozelabel", "libmozelabel.so.1");
    }

    /** Loads the library from a path (null: see the class comment) and makes it the one in use. */
    public static synchronized MozelabelLibrary load(String explicit) {
        List<String> tried = new ArrayList<>();
        for (String name : candidates(explicit)) {
            if ((name.contains("/") || name.contains(File.separator)) && !new File(name).exists()) {
                tried.add("  " + name + ": no such file");
                continue;
            }
            try {
                MozelabelLibrary lib = Native.load(name, MozelabelLibrary.class);
                lib.KVAD_GetDllVersion();
                library = lib;
                libraryPath = name;
                return lib;
            } catch (UnsatisfiedLinkError e) {
                tried.add("  " + name + ": " + e.getMessage().split("\n")[0]);
            }
        }
        throw new UnsatisfiedLinkError("the mozelabel library could not be loaded; tried:\n" + String.join("\n", tried)
                + "\nset " + ENV_VARIABLE + " to the library's path, or pass its path to Mozelabel.load()");
    }

    /** The library in use, loaded on first need. */
    public static synchronized MozelabelLibrary library() {
        return library != null ? library : load(null);
    }

    /** True when the library in use has the export {@code name} (a newer one may have more). */
    static boolean has(String name) {
        try {
            ((Library.Handler) Proxy.getInvocationHandler(library())).getNativeLibrary().getFunction(name);
            return true;
        } catch (UnsatisfiedLinkError e) {
            return false;
        }
    }

    /** The path or name the library in use was loaded from, or null. */
    public static synchronized String libraryPath() {
        return libraryPath;
    }

    /** The library's version number (KVAD_GetDllVersion). */
    public static int version() {
        return library().KVAD_GetDllVersion();
    }

    /** Chooses the language of the messages exceptions carry (English by default). */
    public static void setMessageLanguage(Constants.Language value) {
        language = value.value;
    }

    /** The library's message for a result code in the chosen language. */
    public static String errorMessage(int code) {
        return errorMessage(code, language);
    }

    /** The library's message for a result code (FormatError), decoded. */
    public static String errorMessage(int code, int language) {
        byte[] buffer = new byte[1024];
        library().FormatError(code, language, buffer, 0, buffer.length);
        String text = Text.decode(buffer, messageCharset(code, language));
        return text.isEmpty() ? "system error " + code : text;
    }

    /** A status byte in words: the names of its set bits ("out of paper, printing"), or "ready". */
    public static String statusText(int status, Constants.Language language) {
        byte[] buffer = new byte[256];
        MozeException.check(library().FormatStatus(status, language.value, buffer, buffer.length), "FormatStatus");
        return Text.decode(buffer, messageCharset(0, language.value));   // the library's own words
    }

    // Windows stores the library's texts in code page 936 (GBK) and gives
    // the system's in its ANSI code page; Linux has UTF-8 for both.
    private static Charset messageCharset(int code, int language) {
        if (!Platform.isWindows()) {
            return StandardCharsets.UTF_8;
        }
        return code <= 0 || language == Constants.Language.CHINESE.value ? Charset.forName("GBK") : Text.SYSTEM;
    }

    /** The locations of the attached USB printers; each opens as "USB,location". */
    public static List<String> listUsb() {
        byte[] buffer = new byte[4096];
        MozeException.check(library().moze_io_list_usb(buffer, buffer.length, new IntByReference(), 0),
                "moze_io_list_usb");
        List<String> out = new ArrayList<>();
        for (String line : Text.decode(buffer, StandardCharsets.ISO_8859_1).split("\n")) {
            if (!line.isEmpty()) {
                out.add(line);
            }
        }
        return out;
    }

    /**
     * The library's verdict on a setting string or URI, without opening it:
     * what the port opens ("address 10.0.0.5, port 9100"). A refused setting
     * throws, its exception's detail naming the field and what it must be.
     */
    public static String settingReason(String setting) {
        byte[] bytes = Text.path(setting);
        MozeException.checkSetting(library().moze_io_setting_reason(bytes, new byte[1], 0, 1), "moze_io_setting_reason",
                bytes);
        return reasonOf(bytes);
    }

    /** The line moze_io_setting_reason writes for a setting (bytes, NUL-terminated). */
    static String reasonOf(byte[] setting) {
        byte[] buffer = new byte[512];
        library().moze_io_setting_reason(setting, buffer, 0, buffer.length);
        return Text.decode(buffer, Text.SYSTEM);
    }

    /** Appends a trace of every port operation to a file; null turns it off. */
    public static void setTraceFile(String path) {
        MozeException.check(library().moze_io_set_trace_file(path == null ? null : Text.path(path)),
                "moze_io_set_trace_file");
    }
}
