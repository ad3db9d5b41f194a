package org.mozelabel;

import com.sun.jna.Pointer;

/**
 * What Printer and Port share: a library handle whose calls count their
 * users, so that close() from another thread never frees it under a call.
 * After close() every call gets the library's invalid-handle code (-6).
 */
abstract class NativeHandle implements AutoCloseable {
    /** One call of the library on the handle; returns its code. */
    interface Call {
        int on(Pointer handle);
    }

    private Pointer handle;
    private int users;

    NativeHandle(Pointer handle) {
        this.handle = handle;
    }

    /** The code of a call; the handle stays alive while it runs. */
    final int code(Call call) {
        Pointer h;
        synchronized (this) {
            users++;
            h = handle;
        }
        try {
            return call.on(h);
        } finally {
            synchronized (this) {
                users--;
                notifyAll();
            }
        }
    }

    /** A call whose nonzero code is thrown. */
    final void run(String function, Call call) {
        MozeException.check(code(call), function);
    }

    /** True once closed. */
    public final synchronized boolean isClosed() {
        return handle == null;
    }

    /** Called under the lock with the handle when close() finds calls running. */
    void beforeWaiting(Pointer handle) {
    }

    abstract int destroy(Pointer handle);

    abstract String destroyName();

    /**
     * Releases the handle, after the calls running in other threads have
     * returned. Calling it again does nothing.
     */
    @Override
    public final void close() {
        Pointer h;
        boolean interrupted = false;
        synchronized (this) {
            h = handle;
            if (h == null) {
                return;
            }
            handle = null;
            if (users > 0) {
                beforeWaiting(h);
            }
            while (users > 0) {
                try {
                    wait();
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
        MozeException.check(destroy(h), destroyName());
    }
}
