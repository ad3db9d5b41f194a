package org.mozelabel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.sun.jna.WString;
import java.lang.reflect.Proxy;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Test;

/** Picture paths and queue names: on Windows to the W export when the library has it, else to the 8-bit one. */
class NameCallTest extends LibraryTest {
    /** A library that only records the export called and its last argument. */
    private static MozelabelLibrary recorder(List<Object[]> calls) {
        return (MozelabelLibrary) Proxy.newProxyInstance(MozelabelLibrary.class.getClassLoader(),
                new Class<?>[] {MozelabelLibrary.class}, (proxy, method, args) -> {
                    calls.add(new Object[] {method.getName(), args[args.length - 1]});
                    return 0;
                });
    }

    private static byte[] nul(String ascii) {
        return (ascii + "\0").getBytes(StandardCharsets.US_ASCII);
    }

    @Test
    void namesGoToTheWExportOnWindowsOnly() {
        String unicode = "标签 مرحبا.bmp";
        Object[][] cases = {
            // Windows?, exports of the library, call, name -> export called, its argument (null: refused)
            {true, "KVAD_BitMapW", "bitmap", unicode, "KVAD_BitMapW", unicode},
            {true, "DriverPortOpenW", "openQueue", "Étiquettes 3F", "DriverPortOpenW", "Étiquettes 3F"},
            {true, "DriverPortOpenW", "bitmap", "label.bmp", "KVAD_BitMap", nul("label.bmp")},
            {true, "", "bitmap", "C:\\labels\\label.bmp", "KVAD_BitMap", nul("C:\\labels\\label.bmp")},
            {true, "", "openQueue", "Labels", "DriverPortOpen", nul("Labels")},
            {false, "KVAD_BitMapW DriverPortOpenW", "bitmap", "label.bmp", "KVAD_BitMap", nul("label.bmp")},
            {false, "KVAD_BitMapW DriverPortOpenW", "openQueue", "Labels", "DriverPortOpen", nul("Labels")},
            // A NUL would end the name early: refused before any call.
            {true, "KVAD_BitMapW", "bitmap", "a.bmp\0.png", null, null},
            {true, "DriverPortOpenW", "openQueue", "queue\0", null, null},
            {true, "", "bitmap", "a.bmp\0.png", null, null},
            {false, "", "openQueue", "queue\0", null, null},
        };
        for (Object[] c : cases) {
            String label = Arrays.toString(c);
            Set<String> exports = new HashSet<>(Arrays.asList(((String) c[1]).split(" ")));
            boolean bitmap = c[2].equals("bitmap");
            String name = (String) c[3];
            boolean wide = NameCall.wide(bitmap ? "KVAD_BitMapW" : "DriverPortOpenW", (Boolean) c[0], exports::contains);
            List<Object[]> calls = new ArrayList<>();
            MozelabelLibrary lib = recorder(calls);
            if (c[4] == null) {
                assertThrows(IllegalArgumentException.class,
                        () -> (bitmap ? NameCall.bitmap(lib, wide, 1, 2, 0, name) : NameCall.openQueue(lib, wide, name))
                                .call.on(null), label);
                assertEquals(0, calls.size(), label);
                continue;
            }
            NameCall call = bitmap ? NameCall.bitmap(lib, wide, 1, 2, 0, name) : NameCall.openQueue(lib, wide, name);
            assertEquals(0, call.call.on(null), label);
            assertEquals(1, calls.size(), label);
            assertEquals(c[4], calls.get(0)[0], label);
            assertEquals(c[4], call.function, label);   // errors name the export called
            Object argument = calls.get(0)[1];
            if (c[5] instanceof String) {
                assertEquals(WString.class, argument.getClass(), label);
                assertEquals(c[5], argument.toString(), label);
            } else {
                assertArrayEquals((byte[]) c[5], (byte[]) argument, label);
            }
        }
    }

    @Test
    void theLinuxLibraryHasNoWExports() throws Exception {
        assertTrue(Mozelabel.has("KVAD_BitMap"));
        assertFalse(Mozelabel.has("KVAD_BitMapW"));
        assertFalse(NameCall.wide("KVAD_BitMapW"));
        assertFalse(NameCall.wide("DriverPortOpenW"));
        // So a picture path goes to KVAD_BitMap, as before; a NUL in it is refused before any call.
        Path file = dir.resolve("out.prn");
        Path picture = dir.resolve("missing.bmp");
        try (Printer p = new Printer("ML-310")) {
            p.open("FILE," + file);
            MozeException e = assertThrows(MozeException.class, () -> p.bitmap(0, 0, picture.toString()));
            assertEquals("KVAD_BitMap", e.getFunction());
            assertThrows(IllegalArgumentException.class, () -> p.bitmap(0, 0, picture + "\0.png"));
            assertThrows(IllegalArgumentException.class, () -> p.openQueue("queue\0"));
            p.box(0, 0, 1, 1, 2);
        }
        assertArrayEquals("BOX 0,0,1,1,2\r\n".getBytes(StandardCharsets.US_ASCII), Files.readAllBytes(file));
    }
}
