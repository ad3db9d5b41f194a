package org.mozelabel;

import java.nio.file.Path;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.io.TempDir;

/** Tests against the freshly built library, with messages in English and a folder of their own. */
abstract class LibraryTest {
    @TempDir
    Path dir;

    @BeforeAll
    static void load() {
        Mozelabel.load(VirtualPrinter.library().getPath());
        Mozelabel.setMessageLanguage(Constants.Language.ENGLISH);
    }
}
