// Named constants of the C library, generated from include/mozelabel/moze_constants.h
// by bindings/generate_constants.py: do not edit.
package org.mozelabel;

/** The header's named numbers: enums for the groups, plain values for the rest. */
public final class Constants {
    private Constants() {
    }

    /** Result codes of the library (0 is success). */
    public enum ResultCode {
        OK(0),
        PARAMETER(-1),
        NO_BUFFER(-2),
        MODEL_TYPE(-3),
        UNSUPPORTED(-4),
        INVALID_HANDLE(-6),
        NOT_IMPLEMENTED(-7),
        UNKNOWN_MODEL(-8),
        NO_MEMORY(-9),
        NOT_TARGET_PRINTER(-10),
        ENVIRONMENT(-11),
        IMAGE_LOAD(-21),
        IMAGE_SIZE(-25),
        PRINTER_FAULT(-103),
        WAIT_TIMEOUT(-104),
        FONT_NOT_FOUND(-105),
        NO_GLYPH(-106),
        PRINT(-100),
        DRIVER_DATA(-101),
        DRIVER_STATE(-102),
        IO(-300),
        IO_SETTING(-301),
        IO_NAME_TOO_LONG(-302),
        OS_VERSION(-304),
        IO_HANDLE(-308),
        NOT_OPEN(-309),
        ALREADY_OPEN(-310),
        OPEN_FAILED(-311),
        GET_ATTRIBUTES(-312),
        SET_ATTRIBUTES(-313),
        WRITE_FAILED(-321),
        WRITE_TIMEOUT(-322),
        READ_FAILED(-331),
        READ_TIMEOUT(-332),
        FLUSH_FAILED(-341),
        BAUD_RATE(-351),
        NET_CONNECT(-352),
        NET_ADDRESS(-353),
        NET_HOST_NOT_FOUND(-354),
        HANDSHAKE(-361),
        USB_PATH(-371),
        USB_NOT_FOUND(-372),
        USB_BUSY(-373),
        MSR_NOT_READY(-401),
        SCR_NOT_READY(-411),
        HEAD_ENCRYPT(-501),
        HEAD_DECRYPT(-511),
        LIBUSB_SUCCESS(-1100),
        LIBUSB_IO(-1101),
        LIBUSB_INVALID_PARAM(-1102),
        LIBUSB_ACCESS(-1103),
        LIBUSB_NO_DEVICE(-1104),
        LIBUSB_NOT_FOUND(-1105),
        LIBUSB_BUSY(-1106),
        LIBUSB_TIMEOUT(-1107),
        LIBUSB_OVERFLOW(-1108),
        LIBUSB_PIPE(-1109),
        LIBUSB_INTERRUPTED(-1110),
        LIBUSB_NO_MEM(-1111),
        LIBUSB_NOT_SUPPORTED(-1112),
        LIBUSB_OTHER(-1199);

        /** The number the library takes or returns. */
        public final int value;

        ResultCode(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static ResultCode of(int value) {
            for (ResultCode member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** Message languages for FormatError. */
    public enum Language {
        AUTO(0),
        CHINESE(4),
        ENGLISH(9);

        /** The number the library takes or returns. */
        public final int value;

        Language(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static Language of(int value) {
            for (Language member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** Linear barcode types. */
    public enum BarcodeType {
        CODE128(0),
        CODE128M(1),
        EAN128(2),
        CODE25(3),
        CODE25C(4),
        CODE39(5),
        CODE39C(6),
        CODE39S(7),
        CODE93(8),
        EAN13(9),
        EAN13_2(10),
        EAN13_5(11),
        EAN8(12),
        EAN8_2(13),
        EAN8_5(14),
        CODA(15),
        POST(16),
        UPCA(17),
        UPCA_2(18),
        UPCA_5(19),
        UPCE(20),
        UPCE_2(21),
        UPCE_5(22),
        CPOST(23),
        MSI(24),
        MSIC(25),
        PLESSEY(26),
        ITF14(27),
        EAN14(28),
        CODE11(29);

        /** The number the library takes or returns. */
        public final int value;

        BarcodeType(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static BarcodeType of(int value) {
            for (BarcodeType member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** Rotation indexes of text and symbols. */
    public enum Rotation {
        R0(0),
        R90(1),
        R180(2),
        R270(3);

        /** The number the library takes or returns. */
        public final int value;

        Rotation(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static Rotation of(int value) {
            for (Rotation member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** QR code error-correction levels. */
    public enum QrLevel {
        L(0),
        M(1),
        Q(2),
        H(3);

        /** The number the library takes or returns. */
        public final int value;

        QrLevel(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static QrLevel of(int value) {
            for (QrLevel member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** QR code mask patterns, as the printer names them (S0 to S8). */
    public enum QrMask {
        S0(0),
        S1(1),
        S2(2),
        S3(3),
        S4(4),
        S5(5),
        S6(6),
        S7(7),
        S8(8);

        /** The number the library takes or returns. */
        public final int value;

        QrMask(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static QrMask of(int value) {
            for (QrMask member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** QR code models (M1, M2). */
    public enum QrModel {
        M1(0),
        M2(1);

        /** The number the library takes or returns. */
        public final int value;

        QrModel(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static QrModel of(int value) {
            for (QrModel member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** QR code data modes. */
    public enum QrMode {
        AUTO(0),
        MANUAL(1);

        /** The number the library takes or returns. */
        public final int value;

        QrMode(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static QrMode of(int value) {
            for (QrMode member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** Kinds of port. */
    public enum PortType {
        SERIAL(0),
        LPT(1),
        USB(2),
        NET(3),
        FILE(4);

        /** The number the library takes or returns. */
        public final int value;

        PortType(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static PortType of(int value) {
            for (PortType member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** Control requests of USB ports. */
    public enum UsbControl {
        GET_SPECIAL(5),
        SET_READ(6),
        GET_READ(7);

        /** The number the library takes or returns. */
        public final int value;

        UsbControl(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static UsbControl of(int value) {
            for (UsbControl member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** Control requests of device-path ports. */
    public enum LptControl {
        SET_READ(1),
        GET_READ(2);

        /** The number the library takes or returns. */
        public final int value;

        LptControl(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static LptControl of(int value) {
            for (LptControl member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** Layouts of one pixel in memory for KVAD_BitMapPixels. */
    public enum PixelFormat {
        GRAY8(0),
        RGB24(1),
        RGBA32(2),
        BGRA32(3);

        /** The number the library takes or returns. */
        public final int value;

        PixelFormat(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static PixelFormat of(int value) {
            for (PixelFormat member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** How pictures that are not one-bit become black and white. */
    public enum Dither {
        DIFFUSION(0),
        THRESHOLD(1);

        /** The number the library takes or returns. */
        public final int value;

        Dither(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static Dither of(int value) {
            for (Dither member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** Bits of the printer's status byte. */
    public enum PrinterStatus {
        HEAD_OPEN(1),
        PAPER_JAM(2),
        OUT_OF_PAPER(4),
        OUT_OF_RIBBON(8),
        PAUSED(16),
        PRINTING(32),
        COVER_OPEN(64),
        OTHER_ERROR(128),
        ERRORS(207);

        /** The number the library takes or returns. */
        public final int value;

        PrinterStatus(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static PrinterStatus of(int value) {
            for (PrinterStatus member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** Style bits of text pictures (KVAD_TextPicture). */
    public enum TextStyle {
        BOLD(1),
        ITALIC(2),
        UNDERLINE(4);

        /** The number the library takes or returns. */
        public final int value;

        TextStyle(int value) {
            this.value = value;
        }

        /** The member of this number, or null for a number without a name. */
        public static TextStyle of(int value) {
            for (TextStyle member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    public static final int SN_SIZE = 32;
    public static final int URI_SIZE = 256;
}
