package org.mozelabel;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * What ships beside the code: the README's Java example, compiled and run as
 * written against the virtual printer, and the pom's version.
 */
class ShippedFilesTest {
    @TempDir
    Path dir;

    static String example() throws Exception {
        Path readme = Paths.get(System.getenv("MOZE_README"));
        String text = new String(Files.readAllBytes(readme), StandardCharsets.UTF_8);
        String section = text.substring(text.indexOf("\n## Java\n"));
        Matcher m = Pattern.compile("```java\n(.*?)```", Pattern.DOTALL).matcher(section);
        assertTrue(m.find(), "no java block in the README's Java section");
        return m.group(1);
    }

    @Test
    void theExamplePrintsItsLabel() throws Exception {
        String source = example();
        assertTrue(source.contains("\"NET,127.0.0.1,9187\""));
        try (VirtualPrinter vp = new VirtualPrinter(dir.resolve("labels"))) {
            Path file = dir.resolve("Example.java");
            Files.write(file, source.replace("9187", String.valueOf(vp.port)).getBytes(StandardCharsets.UTF_8));
            String classPath = System.getenv("MOZE_JAVA_CLASSPATH");   // the binding's jar and JNA
            JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
            assertEquals(0, javac.run(null, null, null, "-encoding", "UTF-8", "-cp", classPath, "-d", dir.toString(),
                    file.toString()));
            String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
            Process run = new ProcessBuilder(java, "-cp", dir + File.pathSeparator + classPath, "Example")
                    .redirectError(ProcessBuilder.Redirect.INHERIT).start();
            String out = new String(run.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(0, run.waitFor());
            assertEquals("0 VP00000001\n", out);
            assertEquals(Arrays.asList("CODE-128:12345678", "QR-Code:https://example.org"),
                    VirtualPrinter.zbar(vp.labels().get(0)));
        }
    }

    @Test
    void thePomHasTheReleaseVersionOfTheHeaders() throws Exception {
        Path top = Paths.get(System.getenv("MOZE_README")).getParent();
        String header = new String(Files.readAllBytes(top.resolve("include/mozelabel/moze_version.h")),
                StandardCharsets.UTF_8);
        StringBuilder release = new StringBuilder();
        for (String part : new String[] {"MAJOR", "MINOR", "PATCH"}) {
            Matcher m = Pattern.compile("#define MOZELABEL_VERSION_" + part + " (\\d+)").matcher(header);
            assertTrue(m.find(), part);
            release.append(release.length() > 0 ? "." : "").append(m.group(1));
        }
        String pom = new String(Files.readAllBytes(top.resolve("bindings/java/pom.xml")), StandardCharsets.UTF_8);
        Matcher version = Pattern.compile("<artifactId>mozelabel</artifactId>\\s*<version>([^<]+)</version>")
                .matcher(pom);
        assertTrue(version.find());
        assertEquals(release.toString(), version.group(1));
    }
}
