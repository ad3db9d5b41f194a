package org.mozelabel;

import com.sun.jna.Platform;
import java.util.Arrays;
import java.util.HashSet;
import java.util.Set;

/** The system's error codes for a printer that cannot be reached. */
final class SystemCodes {
    // Windows: WSAECONNREFUSED, WSAECONNRESET, WSAECONNABORTED, WSAENETUNREACH,
    // WSAEHOSTUNREACH, WSAETIMEDOUT. Linux: ECONNREFUSED, ECONNRESET,
    // ECONNABORTED, ENETUNREACH, EHOSTUNREACH, ETIMEDOUT, EPIPE.
    static final Set<Integer> CONNECTION = new HashSet<>(Platform.isWindows()
            ? Arrays.asList(10061, 10054, 10053, 10051, 10065, 10060)
            : Arrays.asList(111, 104, 103, 101, 113, 110, 32));

    private SystemCodes() {
    }
}
