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

/** The README's Java example, compiled and run as written against the virtual printer. */
class ReadmeExampleTest {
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
}
