// Named constants of the C library, generated from include/mozelabel/moze_constants.h
// by bindings/generate_constants.py: do not edit.
#pragma warning disable 1591 // the members are the header's names
namespace Mozelabel
{
    /// <summary>Result codes of the library (0 is success).</summary>
    public enum ResultCode
    {
        Ok = 0,
        Parameter = -1,
        NoBuffer = -2,
        ModelType = -3,
        Unsupported = -4,
        InvalidHandle = -6,
        NotImplemented = -7,
        UnknownModel = -8,
        NoMemory = -9,
        NotTargetPrinter = -10,
        Environment = -11,
        ImageLoad = -21,
        ImageSize = -25,
        PrinterFault = -103,
        WaitTimeout = -104,
        FontNotFound = -105,
        NoGlyph = -106,
        Print = -100,
        DriverData = -101,
        DriverState = -102,
        Io = -300,
        IoSetting = -301,
        IoNameTooLong = -302,
        OsVersion = -304,
        IoHandle = -308,
        NotOpen = -309,
        AlreadyOpen = -310,
        OpenFailed = -311,
        GetAttributes = -312,
        SetAttributes = -313,
        WriteFailed = -321,
        WriteTimeout = -322,
        ReadFailed = -331,
        ReadTimeout = -332,
        FlushFailed = -341,
        BaudRate = -351,
        NetConnect = -352,
        NetAddress = -353,
        NetHostNotFound = -354,
        Handshake = -361,
        UsbPath = -371,
        UsbNotFound = -372,
        UsbBusy = -373,
        MsrNotReady = -401,
        ScrNotReady = -411,
        HeadEncrypt = -501,
        HeadDecrypt = -511,
        LibusbSuccess = -1100,
        LibusbIo = -1101,
        LibusbInvalidParam = -1102,
        LibusbAccess = -1103,
        LibusbNoDevice = -1104,
        LibusbNotFound = -1105,
        LibusbBusy = -1106,
        LibusbTimeout = -1107,
        LibusbOverflow = -1108,
        LibusbPipe = -1109,
        LibusbInterrupted = -1110,
        LibusbNoMem = -1111,
        LibusbNotSupported = -1112,
        LibusbOther = -1199,
    }

    /// <summary>Message languages for FormatError.</summary>
    public enum Language
    {
        Auto = 0,
        Chinese = 4,
        English = 9,
    }

    /// <summary>Linear barcode types.</summary>
    public enum BarcodeType
    {
        Code128 = 0,
        Code128m = 1,
        Ean128 = 2,
        Code25 = 3,
        Code25c = 4,
        Code39 = 5,
        Code39c = 6,
        Code39s = 7,
        Code93 = 8,
        Ean13 = 9,
        Ean132 = 10,
        Ean135 = 11,
        Ean8 = 12,
        Ean82 = 13,
        Ean85 = 14,
        Coda = 15,
        Post = 16,
        Upca = 17,
        Upca2 = 18,
        Upca5 = 19,
        Upce = 20,
        Upce2 = 21,
        Upce5 = 22,
        Cpost = 23,
        Msi = 24,
        Msic = 25,
        Plessey = 26,
        Itf14 = 27,
        Ean14 = 28,
        Code11 = 29,
    }

    /// <summary>Rotation indexes of text and symbols.</summary>
    public enum Rotation
    {
        R0 = 0,
        R90 = 1,
        R180 = 2,
        R270 = 3,
    }

    /// <summary>QR code error-correction levels.</summary>
    public enum QrLevel
    {
        L = 0,
        M = 1,
        Q = 2,
        H = 3,
    }

    /// <summary>QR code mask patterns, as the printer names them (S0 to S8).</summary>
    public enum QrMask
    {
        S0 = 0,
        S1 = 1,
        S2 = 2,
        S3 = 3,
        S4 = 4,
        S5 = 5,
        S6 = 6,
        S7 = 7,
        S8 = 8,
    }

    /// <summary>QR code models (M1, M2).</summary>
    public enum QrModel
    {
        M1 = 0,
        M2 = 1,
    }

    /// <summary>QR code data modes.</summary>
    public enum QrMode
    {
        Auto = 0,
        Manual = 1,
    }

    /// <summary>Kinds of port.</summary>
    public enum PortType
    {
        Serial = 0,
        Lpt = 1,
        Usb = 2,
        Net = 3,
        File = 4,
    }

    /// <summary>Control requests of USB ports.</summary>
    public enum UsbControl
    {
        GetSpecial = 5,
        SetRead = 6,
        GetRead = 7,
    }

    /// <summary>Control requests of device-path ports.</summary>
    public enum LptControl
    {
        SetRead = 1,
        GetRead = 2,
    }

    /// <summary>Layouts of one pixel in memory for KVAD_BitMapPixels.</summary>
    public enum PixelFormat
    {
        Gray8 = 0,
        Rgb24 = 1,
        Rgba32 = 2,
        Bgra32 = 3,
    }

    /// <summary>How pictures that are not one-bit become black and white.</summary>
    public enum Dither
    {
        Diffusion = 0,
        Threshold = 1,
    }

    /// <summary>Bits of the printer's status byte.</summary>
    [System.Flags]
    public enum PrinterStatus
    {
        HeadOpen = 1,
        PaperJam = 2,
        OutOfPaper = 4,
        OutOfRibbon = 8,
        Paused = 16,
        Printing = 32,
        CoverOpen = 64,
        OtherError = 128,
        Errors = 207,
    }

    /// <summary>Style bits of text pictures (KVAD_TextPicture).</summary>
    [System.Flags]
    public enum TextStyle
    {
        Bold = 1,
        Italic = 2,
        Underline = 4,
    }

    /// <summary>Sizes and other plain values.</summary>
    public static class Constants
    {
        public const int SnSize = 32;
        public const int UriSize = 256;
    }
}
