package org.mozelabel;

import com.sun.jna.WString;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.Charset;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/** Texts as the NUL-terminated bytes the library takes, in a charset named by the caller. */
final class Text {
    /** The system's 8-bit code page, in which the library opens file names. */
    static final Charset SYSTEM = Charset.forName(System.getProperty("sun.jnu.encoding", "UTF-8"));

    private Text() {
    }

    /** The text in the charset, NUL-terminated; a character it cannot carry is refused. */
    static byte[] encode(String text, Charset charset, String what) {
        if (text == null) {
            throw new NullPointerException(what);
        }
        ByteBuffer bytes;
        try {
            bytes = charset.newEncoder().onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT).encode(CharBuffer.wrap(text));
        } catch (CharacterCodingException e) {
            throw new IllegalArgumentException(what + " has characters that " + charset + " cannot carry", e);
        }
        return terminated(Arrays.copyOf(bytes.array(), bytes.limit()), what);
    }

    /** Bytes as they are, NUL-terminated. */
    static byte[] terminated(byte[] bytes, String what) {
        for (byte b : bytes) {
            if (b == 0) {
                throw new IllegalArgumentException(what + " holds a NUL byte, which would end it early");
            }
        }
        return Arrays.copyOf(bytes, bytes.length + 1);
    }

    /** A file name or setting string in the system's code page. */
    static byte[] path(String path) {
        return encode(path, SYSTEM, "path");
    }

    /** A name for a W export, which JNA passes as UTF-16; a NUL is refused. */
    static WString wide(String text, String what) {
        if (text == null) {
            throw new NullPointerException(what);
        }
        if (text.indexOf('\0') >= 0) {
            throw new IllegalArgumentException(what + " holds a NUL, which would end it early");
        }
        return new WString(text);
    }

    /** The bytes up to the first NUL, decoded. */
    static String decode(byte[] buffer, Charset charset) {
        int end = 0;
        while (end < buffer.length && buffer[end] != 0) {
            end++;
        }
        return new String(buffer, 0, end, charset);
    }

    static final Charset ASCII = StandardCharsets.US_ASCII;
}
