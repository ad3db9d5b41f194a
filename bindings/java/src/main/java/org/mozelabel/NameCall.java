package org.mozelabel;

import com.sun.jna.Platform;
import com.sun.jna.WString;
import java.util.function.Predicate;

/**
 * A call of an export that takes a file or queue name and has a UTF-16 twin
 * on Windows (KVAD_BitMapW, DriverPortOpenW): through the twin any name
 * reaches the system. Elsewhere, and with a DLL older than the twins, the
 * name goes to the 8-bit export in the system's code page. The name is
 * checked when the call is made up, before anything reaches the library.
 */
final class NameCall {
    /** The C name of the export the call runs, for its errors. */
    final String function;
    final NativeHandle.Call call;

    private NameCall(String function, NativeHandle.Call call) {
        this.function = function;
        this.call = call;
    }

    /** True when names go to the W export {@code wide}: on Windows, when the loaded library has it. */
    static boolean wide(String wide) {
        return wide(wide, Platform.isWindows(), Mozelabel::has);
    }

    static boolean wide(String wide, boolean windows, Predicate<String> exported) {
        return windows && exported.test(wide);
    }

    /** KVAD_BitMapW or KVAD_BitMap with the picture's path. */
    static NameCall bitmap(MozelabelLibrary lib, boolean wide, int x, int y, int mode, String path) {
        if (wide) {
            WString p = Text.wide(path, "path");
            return new NameCall("KVAD_BitMapW", h -> lib.KVAD_BitMapW(h, x, y, mode, p));
        }
        byte[] p = Text.path(path);
        return new NameCall("KVAD_BitMap", h -> lib.KVAD_BitMap(h, x, y, mode, p));
    }

    /** DriverPortOpenW or DriverPortOpen with the queue's name. */
    static NameCall openQueue(MozelabelLibrary lib, boolean wide, String name) {
        if (wide) {
            WString n = Text.wide(name, "name");
            return new NameCall("DriverPortOpenW", h -> lib.DriverPortOpenW(h, n));
        }
        byte[] n = Text.path(name);
        return new NameCall("DriverPortOpen", h -> lib.DriverPortOpen(h, n));
    }
}
