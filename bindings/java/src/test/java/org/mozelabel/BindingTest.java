package org.mozelabel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;

/** The binding against the freshly built library and the virtual printer. */
class BindingTest extends LibraryTest {
    @Test
    void labelIsReadBack() throws Exception {
        try (VirtualPrinter vp = new VirtualPrinter(dir.resolve("labels"));
                Printer p = new Printer("ML-310", StandardCharsets.UTF_8)) {
            p.open(vp.setting());
            p.setup(60, 40, 4, 8);
            p.setCodePage(65001);
            p.clear();
            p.text(40, 30, "Grüße from Java");
            p.barcode(40, 80, Constants.BarcodeType.CODE128, 60, "JAVA-128");
            p.qrcode(300, 80, Constants.QrLevel.M, 4, "https://example.org/java");
            p.print(1, 1);
            List<Path> labels = vp.labels();
            assertEquals(1, labels.size());
            assertEquals(Arrays.asList("CODE-128:JAVA-128", "QR-Code:https://example.org/java"),
                    VirtualPrinter.zbar(labels.get(0)));
        }
    }

    @Test
    void commandsSendTheirExactBytes() throws Exception {
        Path file = dir.resolve("out.prn");
        try (Printer p = new Printer("ML-310", StandardCharsets.ISO_8859_1)) {
            p.open("FILE," + file);
            p.setup(50, 30, 2, 10, false, 2, 1);
            p.text(1, 2, 12, Constants.Rotation.R90, 2, 3, "Grüße");
            p.barcode(1, 2, Constants.BarcodeType.EAN13, 80, false, Constants.Rotation.R270, 3, 5, "590123412345");
            p.qrcodeField(1, 2, Constants.QrLevel.H, 6, true, Constants.Rotation.R90, false, Constants.QrMask.S0, "A0000");
            p.pdf417(10, 20, 300, 120, Constants.Rotation.R0, "E4,W3", "PDF");
            assertEquals(3, p.write(new byte[] {'R', 0, (byte) 0xff}));
        }
        byte[] expected = ("SIZE 50mm,30mm\r\nSPEED 2\r\nDENSITY 10\r\nBLINE 2mm,1mm\r\n"
                + "TEXT 1,2,\"ROMAN.TTF\",90,2,3,\"Gr\u00fc\u00dfe\"\r\n"
                + "BARCODE 1,2,\"EAN13\",80,0,270,3,5,\"590123412345\"\r\n"
                + "QRCODE 1,2,H,6,M,90,M1,S0,A0000\r\n"
                + "PDF417 10,20,300,120,0,E4,W3,\"PDF\"\r\nR\u0000\u00ff").getBytes(StandardCharsets.ISO_8859_1);
        assertArrayEquals(expected, Files.readAllBytes(file));
    }

    @Test
    void statusAndSerialNumber() throws Exception {
        try (VirtualPrinter vp = new VirtualPrinter(dir.resolve("labels"), "--status", "0x44", "--serial", "SN-JAVA-7");
                Printer p = new Printer("ML-310")) {
            p.open(vp.setting());
            assertEquals(0x44, p.status());
            assertEquals("SN-JAVA-7", p.serialNumber());
            assertEquals(1210, Mozelabel.version());
        }
    }

    private static MozeException thrown(Runnable call) {
        return assertThrows(MozeException.class, call::run);
    }

    private static int closedLoopbackPort() throws Exception {
        try (java.net.ServerSocket s = new java.net.ServerSocket(0, 1, java.net.InetAddress.getLoopbackAddress())) {
            return s.getLocalPort();
        }
    }

    @Test
    void eachFamilyThrowsItsException() throws Exception {
        Printer closed = new Printer("ML-310");
        closed.close();
        String refused = "NET,127.0.0.1," + closedLoopbackPort();
        Object[][] cases = {
            {thrown(() -> closed.text(0, 0, "x")), MozeException.Handle.class, -6, "KVAD_Text",
                "The handle value specified is incorrect."},
            {thrown(() -> new Printer("ML-9999")), MozeException.class, -8, "PrinterCreator",
                "Unable to identify the printer model."},
            {thrown(() -> {
                try (Printer p = new Printer("ML-310")) {
                    p.clear();
                }
            }), MozeException.PortNotOpen.class, -309, "KVAD_ClearBuffer",
                "IO port not open.\nPlease open the IO port."},
            {thrown(() -> new Port("NOPE")), MozeException.class, -301, "moze_io_port_creator", ""},
            {thrown(() -> {
                try (Printer p = new Printer("ML-310")) {
                    p.open(refused);
                }
            }), MozeException.ConnectionFailed.class, 111,
                "PortOpen", "Connection refused"},
        };
        for (Object[] c : cases) {
            MozeException e = (MozeException) c[0];
            assertEquals(c[1], e.getClass());
            assertEquals(c[2], e.getCode());
            assertEquals(Constants.ResultCode.of(e.getCode()), e.getResultCode());
            assertEquals(c[3], e.getFunction());
            assertTrue(e.getText().startsWith((String) c[4]), e.getText());
            assertEquals(c[3] + " returned " + c[2] + ": " + e.getText().replace('\n', ' ')
                    + (e.getDetail() == null ? "" : " (" + e.getDetail() + ")"), e.getMessage());
        }
        assertEquals("IO错误：端口未打开。\n请先打开端口！",
                Mozelabel.errorMessage(-309, Constants.Language.CHINESE.value));
        try (Printer p = new Printer("ML-310")) {
            p.open("FILE," + dir.resolve("x.prn"));
            MozeException e = thrown(() -> p.setup(60, 40, 9, 8));
            assertEquals(MozeException.Argument.class, e.getClass());
            assertEquals("SIZE 60mm,40mm\r\n".length(), p.pendingBytes());
            assertThrows(IllegalArgumentException.class, () -> p.text(0, 0, "é"));   // not ASCII
            assertThrows(IllegalArgumentException.class, () -> p.text(0, 0, "a\0b"));
        }
    }

    @Test
    void aTimeoutCarriesWhatWasRead() throws Exception {
        try (VirtualPrinter vp = new VirtualPrinter(dir.resolve("labels")); Port port = new Port(vp.setting())) {
            port.setTimeouts(new Timeouts(50, 0, 300, 0, 1000, 1000));
            port.open();
            port.write("ZZZGETSN\r\n".getBytes(StandardCharsets.US_ASCII));
            MozeException e = thrown(() -> port.read(100));
            assertEquals(MozeException.PortTimeout.class, e.getClass());
            assertEquals(Constants.ResultCode.READ_TIMEOUT.value, e.getCode());
            assertArrayEquals("\u0002VP00000001\u0000".getBytes(StandardCharsets.US_ASCII), e.getData());
        }
    }

    @Test
    void portKindsTimeoutsAndUri() {
        try (Port port = new Port(Constants.PortType.NET)) {
            port.setTimeouts(new Timeouts(1, 2, 3, 4, 5, 6));
            Timeouts t = port.timeouts();
            assertArrayEquals(new int[] {1, 2, 3, 4, 5, 6}, new int[] {t.read_interval, t.read_multiplier,
                t.read_constant, t.write_multiplier, t.write_constant, t.open});
            assertEquals(Constants.PortType.NET, port.type());
            port.setUri("moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=9");
            assertEquals("moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=9", port.uri());
        }
        try (Port port = new Port("FILE,x.prn")) {
            assertEquals(Constants.PortType.FILE, port.type());
        }
    }

    private static Thread readInBackground(Port port, AtomicReference<Object> outcome) throws InterruptedException {
        Thread reading = new Thread(() -> {
            try {
                outcome.set(port.read(10));
            } catch (MozeException e) {
                outcome.set(e);
            }
        });
        reading.start();
        Thread.sleep(200);
        return reading;
    }

    @Test
    void killFromAnotherThreadEndsARead() throws Exception {
        try (VirtualPrinter vp = new VirtualPrinter(dir.resolve("labels")); Port port = new Port(vp.setting())) {
            port.setTimeouts(new Timeouts(10, 0, 20000, 0, 1000, 1000));
            port.open();
            AtomicReference<Object> outcome = new AtomicReference<>();
            Thread reading = readInBackground(port, outcome);
            assertTrue(reading.isAlive());
            long start = System.nanoTime();
            port.kill();
            reading.join(5000);
            assertFalse(reading.isAlive());
            assertTrue(System.nanoTime() - start < 3_000_000_000L, "not the read's 20 s limit");
            assertArrayEquals(new byte[0], (byte[]) outcome.get());
            assertEquals(0, port.write("HOME\r\n".getBytes(StandardCharsets.US_ASCII)));   // killed for good
        }
    }

    @Test
    void aPrinterKillsItsPortsReadFromAnotherThread() throws Exception {
        try (VirtualPrinter vp = new VirtualPrinter(dir.resolve("labels")); Printer printer = new Printer("ML-310")) {
            assertThrows(MozeException.PortNotOpen.class, printer::kill);
            printer.open(vp.setting());
            printer.setTimeouts(new Timeouts(10, 0, 20000, 0, 1000, 1000));
            assertEquals(20000, printer.timeouts().read_constant);
            AtomicReference<Object> outcome = new AtomicReference<>();
            Thread reading = new Thread(() -> outcome.set(printer.read(10)));
            reading.start();
            Thread.sleep(200);
            assertTrue(reading.isAlive());
            long start = System.nanoTime();
            printer.kill();
            reading.join(5000);
            assertFalse(reading.isAlive());
            assertTrue(System.nanoTime() - start < 3_000_000_000L, "not the read's 20 s limit");
            assertArrayEquals(new byte[0], (byte[]) outcome.get());
        }
    }

    @Test
    void closeFromAnotherThreadKillsAndWaitsForTheTransfer() throws Exception {
        try (VirtualPrinter vp = new VirtualPrinter(dir.resolve("labels"))) {
            Port port = new Port(vp.setting());
            port.setTimeouts(new Timeouts(10, 0, 20000, 0, 1000, 1000));
            port.open();
            AtomicReference<Object> outcome = new AtomicReference<>();
            Thread reading = readInBackground(port, outcome);
            long start = System.nanoTime();
            port.close();                           // kills the read and waits for its call to return
            assertTrue(System.nanoTime() - start < 3_000_000_000L, "not the read's 20 s limit");
            reading.join(5000);
            assertArrayEquals(new byte[0], (byte[]) outcome.get());
            assertTrue(port.isClosed());
            port.close();                           // again: nothing
            MozeException e = thrown(() -> port.write(new byte[] {1}));
            assertEquals(Constants.ResultCode.INVALID_HANDLE.value, e.getCode());
        }
    }

    private static long released(Path trace) throws Exception {
        return Files.readAllLines(trace).stream().filter(l -> l.startsWith("-moze_io_port_destroy SUCCESS")).count();
    }

    private static void leavePortUnclosed() {
        new Port("LPT1");
    }

    @Test
    void aHandleNeverClosedIsReleasedOnceUnreachable() throws Exception {
        Path trace = dir.resolve("trace.txt");
        Mozelabel.setTraceFile(trace.toString());
        try {
            leavePortUnclosed();
            for (int i = 0; i < 100 && released(trace) == 0; i++) {
                System.gc();
                Thread.sleep(20);
            }
            assertEquals(1, released(trace));
        } finally {
            Mozelabel.setTraceFile(null);
        }
    }

    @Test
    void waitingForThePrinterAndItsStatusInWords() throws Exception {
        int paused = Constants.PrinterStatus.PAUSED.value;
        int outOfRibbon = Constants.PrinterStatus.OUT_OF_RIBBON.value;
        try (VirtualPrinter vp = new VirtualPrinter(dir.resolve("faulty"), "--status", "paused,out-of-ribbon");
                Printer p = new Printer("ML-310")) {
            p.open(vp.setting());
            MozeException e = thrown(() -> p.waitPrinted(1000));
            assertEquals(Constants.ResultCode.PRINTER_FAULT, e.getResultCode());
            assertEquals(Integer.valueOf(paused | outOfRibbon), e.getStatus());
            assertEquals("out of ribbon, paused", Mozelabel.statusText(p.status(), Constants.Language.ENGLISH));
        }
        try (VirtualPrinter vp = new VirtualPrinter(dir.resolve("slow"), "--print-time", "400");
                Printer p = new Printer("ML-310")) {
            p.open(vp.setting());
            p.setup(20, 10, 4, 8);
            p.clear();
            p.box(2, 2, 40, 40, 2);
            p.print(1, 1);
            long started = System.nanoTime();
            MozeException e = thrown(() -> p.waitPrinted(0));
            assertEquals(Constants.ResultCode.WAIT_TIMEOUT, e.getResultCode());
            assertEquals(Integer.valueOf(Constants.PrinterStatus.PRINTING.value), e.getStatus());
            assertEquals(0, p.waitPrinted(5000));
            assertTrue(System.nanoTime() - started >= 350_000_000L);
        }
        assertEquals("就绪", Mozelabel.statusText(0, Constants.Language.CHINESE));
    }

    @Test
    void aRefusedSettingNamesItsFieldAndAFailedOpenWhatItTried() throws Exception {
        MozeException e = thrown(() -> {
            try (Printer p = new Printer("ML-310")) {
                p.open("NET,127.0.0.1,99999");
            }
        });
        assertEquals(Constants.ResultCode.IO_SETTING, e.getResultCode());
        assertEquals("port (field 3) '99999' refused, a port is a decimal number from 1 to 65535", e.getDetail());
        e = thrown(() -> new Port("COM1,9601"));
        assertEquals(Constants.ResultCode.BAUD_RATE, e.getResultCode());
        assertTrue(e.getDetail().startsWith("baud rate (field 2) '9601' refused"), e.getDetail());
        int port = closedLoopbackPort();
        e = thrown(() -> {
            try (Printer p = new Printer("ML-310")) {
                p.open("NET,127.0.0.1," + port);
            }
        });
        assertEquals("address 127.0.0.1, port " + port, e.getDetail());
        assertEquals("file out.prn", Mozelabel.settingReason("FILE,out.prn"));
        e = thrown(() -> Mozelabel.settingReason("NET,127.0.0.1,0"));
        assertEquals(Constants.ResultCode.IO_SETTING, e.getResultCode());
        assertTrue(e.getDetail().startsWith("port (field 3) '0' refused"), e.getDetail());
        try (Printer p = new Printer("ML-310")) {
            p.close();
            assertEquals(null, thrown(() -> p.open("FILE,x.prn")).getDetail());   // a closed handle: nothing tried
        }
    }

    @Test
    void picturesFromMemory() throws Exception {
        byte[] grey = new byte[20];
        java.util.Arrays.fill(grey, (byte) 255);
        java.util.Arrays.fill(grey, 0, 11, (byte) 0);            // the top row black, one black dot below
        java.awt.image.BufferedImage image = new java.awt.image.BufferedImage(10, 2,
                java.awt.image.BufferedImage.TYPE_BYTE_GRAY);
        image.getRaster().setDataElements(0, 0, 10, 2, grey);
        java.io.ByteArrayOutputStream png = new java.io.ByteArrayOutputStream();
        javax.imageio.ImageIO.write(image, "png", png);
        Path file = dir.resolve("out.prn");
        try (Printer p = new Printer("ML-310")) {
            p.open("FILE," + file);
            p.setDither(Constants.Dither.THRESHOLD);
            p.bitmapPixels(5, 6, 10, 2, 10, Constants.PixelFormat.GRAY8, grey);
            p.bitmap(5, 6, png.toByteArray());
            MozeException e = thrown(() -> p.bitmap(0, 0, new byte[] {1, 2, 3}));
            assertEquals(Constants.ResultCode.IMAGE_LOAD, e.getResultCode());
        }
        byte[] one = "BITMAP 5,6,2,2,0\r\n".getBytes(StandardCharsets.US_ASCII);
        byte[] raster = {0x00, 0x3f, 0x7f, (byte) 0xff};
        java.io.ByteArrayOutputStream expected = new java.io.ByteArrayOutputStream();
        for (int i = 0; i < 2; i++) {
            expected.write(one);
            expected.write(raster);
        }
        assertArrayEquals(expected.toByteArray(), Files.readAllBytes(file));
    }
}
