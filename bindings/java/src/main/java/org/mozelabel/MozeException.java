package org.mozelabel;

/**
 * A nonzero result code of the library: {@link #getCode()} (negative for the
 * library's own codes, positive for the system's), the C function that
 * returned it and the library's message for it. The common families are
 * subclasses, nested here: {@link Handle}, {@link Argument},
 * {@link PortNotOpen}, {@link PortTimeout}, {@link ConnectionFailed}.
 */
public class MozeException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    private final int code;
    private final String function;
    private final String text;
    private final transient byte[] data;
    private final String detail;
    private Integer status;

    public MozeException(int code, String function, String text, byte[] data) {
        this(code, function, text, data, null);
    }

    public MozeException(int code, String function, String text, byte[] data, String detail) {
        super(function + " returned " + code + ": " + text.replace('\n', ' ')
                + (detail == null || detail.isEmpty() ? "" : " (" + detail + ")"));
        this.code = code;
        this.function = function;
        this.text = text;
        this.data = data;
        this.detail = detail == null || detail.isEmpty() ? null : detail;
    }

    /** What the call was given or tried, such as the field of a refused setting; null when nothing is said. */
    public String getDetail() {
        return detail;
    }

    /** The status byte a wait for the printer last saw, or null for other calls. */
    public Integer getStatus() {
        return status;
    }

    MozeException withStatus(int value) {
        status = value;
        return this;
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
            throw of(code, function, Mozelabel.errorMessage(code), data);
        }
    }

    /** check() for a call given a port setting: the exception says which field was refused, or what was tried. */
    static void checkSetting(int code, String function, byte[] setting) {
        if (code != 0) {
            boolean handle = code == Constants.ResultCode.INVALID_HANDLE.value
                    || code == Constants.ResultCode.IO_HANDLE.value;
            throw of(code, function, Mozelabel.errorMessage(code), null, handle ? null : Mozelabel.reasonOf(setting));
        }
    }

    static MozeException of(int code, String function, String text, byte[] data) {
        return of(code, function, text, data, null);
    }

    /** The exception of a code's family. */
    static MozeException of(int code, String function, String text, byte[] data, String detail) {
        Constants.ResultCode named = Constants.ResultCode.of(code);
        if (named != null) {
            switch (named) {
                case INVALID_HANDLE:
                case IO_HANDLE:
                    return new Handle(code, function, text, data, detail);
                case PARAMETER:
                    return new Argument(code, function, text, data, detail);
                case NOT_OPEN:
                    return new PortNotOpen(code, function, text, data, detail);
                case WRITE_TIMEOUT:
                case READ_TIMEOUT:
                    return new PortTimeout(code, function, text, data, detail);
                case OPEN_FAILED:
                case NET_CONNECT:
                case NET_HOST_NOT_FOUND:
                    return new ConnectionFailed(code, function, text, data, detail);
                default:
                    return new MozeException(code, function, text, data, detail);
            }
        }
        return SystemCodes.CONNECTION.contains(code) ? new ConnectionFailed(code, function, text, data, detail)
                : new MozeException(code, function, text, data, detail);
    }

    /** The printer or port handle is null, destroyed or not one of the library's. */
    public static class Handle extends MozeException {
        private static final long serialVersionUID = 1L;

        Handle(int code, String function, String text, byte[] data, String detail) {
            super(code, function, text, data, detail);
        }
    }

    /** An argument out of range (-1). */
    public static class Argument extends MozeException {
        private static final long serialVersionUID = 1L;

        Argument(int code, String function, String text, byte[] data, String detail) {
            super(code, function, text, data, detail);
        }
    }

    /** The printer's port is not open (-309). */
    public static class PortNotOpen extends MozeException {
        private static final long serialVersionUID = 1L;

        PortNotOpen(int code, String function, String text, byte[] data, String detail) {
            super(code, function, text, data, detail);
        }
    }

    /** A write or read ran out of time. */
    public static class PortTimeout extends MozeException {
        private static final long serialVersionUID = 1L;

        PortTimeout(int code, String function, String text, byte[] data, String detail) {
            super(code, function, text, data, detail);
        }
    }

    /** The printer could not be reached or dropped the connection. */
    public static class ConnectionFailed extends MozeException {
        private static final long serialVersionUID = 1L;

        ConnectionFailed(int code, String function, String text, byte[] data, String detail) {
            super(code, function, text, data, detail);
        }
    }
}
