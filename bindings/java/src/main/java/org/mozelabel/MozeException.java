package org.mozelabel;

/**
 * A nonzero result code of the library: {@link #getCode()} (negative for the
 * library's own codes, positive for the system's), the C function that
 * returned it and the library's message for it.
 */
public class MozeException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    private final int code;
    private final String function;
    private final String text;
    private final transient byte[] data;

    public MozeException(int code, String function, String text, byte[] data) {
        super(function + " returned " + code + ": " + text.replace('\n', ' '));
        this.code = code;
        this.function = function;
        this.text = text;
        this.data = data;
    }

    /** The result code. */
    public int getCode() {
        return code;
    }

    /** The named code, or null for a system code. */
    public Constants.ResultCode getResultCode() {
        return Constants.ResultCode.of(code);
    }

    /** The C function that returned the code. */
    public String getFunction() {
        return function;
    }

    /** The library's message for the code. */
    public String getText() {
        return text;
    }

    /** What a read that stopped short received (empty for other calls). */
    public byte[] getData() {
        return data == null ? new byte[0] : data.clone();
    }

    /** Throws for a nonzero code. */
    static void check(int code, String function) {
        check(code, function, null);
    }

    static void check(int code, String function, byte[] data) {
        if (code != 0) {
            throw new MozeException(code, function, Mozelabel.errorMessage(code), data);
        }
    }
}
