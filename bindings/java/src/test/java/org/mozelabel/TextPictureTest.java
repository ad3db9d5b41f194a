package org.mozelabel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.EnumSet;
import java.util.Set;
import org.junit.jupiter.api.Test;

/** textPicture(): its arguments reach the C function in their places, the text as UTF-8; a missing font throws. */
class TextPictureTest extends LibraryTest {
    private static final String DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    private interface Body {
        void on(Printer p) throws Exception;
    }

    /** What a printer whose texts are ISO-8859-1 sends to a FILE port. */
    private byte[] sent(String name, Body body) throws Exception {
        Path file = dir.resolve(name);
        try (Printer p = new Printer("ML-310", StandardCharsets.ISO_8859_1)) {
            p.open("FILE," + file);
            body.on(p);
        }
        return Files.readAllBytes(file);
    }

    private static byte[] c(String text) {
        return Text.encode(text, StandardCharsets.UTF_8, "text");
    }

    @Test
    void theCallSendsWhatTheCFunctionSends() throws Exception {
        Object[][] cases = {
            {"Label 42", "DejaVu Sans", 32, Constants.Rotation.R0, EnumSet.noneOf(Constants.TextStyle.class), 0},
            {"标签打印机", "WenQuanYi Micro Hei", 40, Constants.Rotation.R90, EnumSet.noneOf(Constants.TextStyle.class), 0},
            {"مرحبا بالعالم", DEJAVU, 36, Constants.Rotation.R0,
                EnumSet.of(Constants.TextStyle.BOLD, Constants.TextStyle.UNDERLINE), 5},
            {"two\nlines", "DejaVu Sans", 24, Constants.Rotation.R270, EnumSet.of(Constants.TextStyle.ITALIC), 2},
        };
        int n = 0;
        for (Object[] k : cases) {
            String text = (String) k[0];
            String font = (String) k[1];
            int height = (Integer) k[2];
            Constants.Rotation rotation = (Constants.Rotation) k[3];
            @SuppressWarnings("unchecked")
            Set<Constants.TextStyle> style = (Set<Constants.TextStyle>) k[4];
            int bits = (Integer) k[5];
            byte[] wrapped = sent("wrapped" + n + ".prn", p -> p.textPicture(10, 20, font, height, rotation, style, text));
            byte[] raw = sent("raw" + n + ".prn", p -> assertEquals(0, p.code(h -> Mozelabel.library()
                    .KVAD_TextPicture(h, 10, 20, c(font), height, rotation.value, bits, c(text)))));
            assertArrayEquals(raw, wrapped, text);
            assertTrue(new String(wrapped, StandardCharsets.ISO_8859_1).startsWith("BITMAP 10,20,"), text);
            n++;
        }
        assertArrayEquals(sent("short.prn", p -> p.textPicture(10, 20, "DejaVu Sans", 32, "Label 42")),
                sent("full.prn", p -> p.textPicture(10, 20, "DejaVu Sans", 32, Constants.Rotation.R0,
                        EnumSet.noneOf(Constants.TextStyle.class), "Label 42")));
    }

    @Test
    void aMissingFontThrowsItsCodeAndSendsNothing() throws Exception {
        for (String font : new String[] {"No Such Family Anywhere", "/nonexistent/folder/font.ttf"}) {
            byte[] sent = sent("missing.prn", p -> {
                MozeException e = assertThrows(MozeException.class, () -> p.textPicture(0, 0, font, 30, "x"));
                assertEquals(Constants.ResultCode.FONT_NOT_FOUND, e.getResultCode());
                assertEquals(-105, e.getCode());
                assertTrue(e.getMessage().contains("'" + font + "'"), e.getMessage());
            });
            assertEquals(0, sent.length, font);
        }
    }
}
