package org.mozelabel;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/** The tool's virtual printer (MOZELABEL_CLI serve) on a free loopback port. */
final class VirtualPrinter implements AutoCloseable {
    final Process process;
    final int port;
    final Path out;

    VirtualPrinter(Path out, String... options) throws IOException {
        this.out = out;
        List<String> command = new ArrayList<>(Arrays.asList(System.getenv("MOZELABEL_CLI"), "serve", "--listen",
                "127.0.0.1:0", "--out", out.toString()));
        command.addAll(Arrays.asList(options));
        process = new ProcessBuilder(command).redirectErrorStream(true).start();
        BufferedReader lines = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        Pattern listening = Pattern.compile("^listening on 127\\.0\\.0\\.1:(\\d+),");
        int found = 0;
        for (String line; (line = lines.readLine()) != null;) {
            Matcher m = listening.matcher(line);
            if (m.find()) {
                found = Integer.parseInt(m.group(1));
                break;
            }
        }
        if (found == 0) {
            throw new IOException("the virtual printer did not start");
        }
        port = found;
        Thread drain = new Thread(() -> {
            try {
                while (lines.readLine() != null) {
                    // the printer's later lines are not looked at
                }
            } catch (IOException e) {
                // the process ended
            }
        });
        drain.setDaemon(true);
        drain.start();
    }

    String setting() {
        return "NET,127.0.0.1," + port;
    }

    /** The labels written so far, waiting up to 10 s for the first. */
    List<Path> labels() throws IOException, InterruptedException {
        long deadline = System.currentTimeMillis() + 10000;
        List<Path> found;
        do {
            try (Stream<Path> files = Files.list(out)) {
                found = files.filter(p -> p.getFileName().toString().matches("label-.*\\.png")).sorted()
                        .collect(Collectors.toList());
            }
            if (found.isEmpty()) {
                Thread.sleep(50);
            }
        } while (found.isEmpty() && System.currentTimeMillis() < deadline);
        return found;
    }

    /** zbarimg's readings of a picture, one "TYPE:data" per symbol, sorted. */
    static List<String> zbar(Path png) throws IOException, InterruptedException {
        Process p = new ProcessBuilder("zbarimg", "-q", "--nodbus", png.toString())
                .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        String text = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        p.waitFor();
        return Arrays.stream(text.split("\n")).filter(s -> !s.isEmpty()).sorted().collect(Collectors.toList());
    }

    @Override
    public void close() throws InterruptedException {
        process.destroy();
        process.waitFor();
    }

    static File library() {
        return new File(System.getenv("MOZELABEL_LIBRARY"));
    }
}
