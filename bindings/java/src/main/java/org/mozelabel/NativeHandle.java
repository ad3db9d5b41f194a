package org.mozelabel;

import com.sun.jna.Pointer;
import java.lang.ref.Cleaner;
import java.util.function.ToIntFunction;

/**
 * What Printer and Port share: a library handle whose calls count their
 * users, so that close() from another thread never frees it under a call.
 * After close() every call gets the library's invalid-handle code (-6). A
 * handle that is never closed is released once its object is unreachable.
 */
abstract class NativeHandle implements AutoCloseable {
    /** One call of the library on the handle; returns its code. */
    interface Call {
        int on(Pointer handle);
    }

    private static final Cleaner CLEANER = Cleaner.create();

    /** The handle and its users; what the cleaner may touch (never the object itself). */
    private static final class State implements Runnable {
        private final ToIntFunction<Pointer> destroy;
        private Pointer handle;
        private int users;

        State(Pointer handle, ToIntFunction<Pointer> destroy) {
            this.handle = handle;
            this.destroy = destroy;
        }

        @Override
        public void run() {
            Pointer h;
            synchronized (this) {
                h = handle;
                handle = null;
            }
            if (h != null) {
                destroy.applyAsInt(h);
            }
        }
    }

    private final State state;
    private final Cleaner.Cleanable cleanable;
    private final String destroyName;

    NativeHandle(Pointer handle, ToIntFunction<Pointer> destroy, String destroyName) {
        this.state = new State(handle, destroy);
        this.cleanable = CLEANER.register(this, state);
        this.destroyName = destroyName;
    }

    /** The code of a call; the handle stays alive while it runs. */
    final int code(Call call) {
        Pointer h;
        synchronized (state) {
            state.users++;
            h = state.handle;
        }
        try {
            return call.on(h);
        } finally {
            synchronized (state) {
                state.users--;
                state.notifyAll();
            }
        }
    }

    /** A call whose nonzero code is thrown. */
    final void run(String function, Call call) {
        MozeException.check(code(call), function);
    }

    /** True once closed. */
    public final boolean isClosed() {
        synchronized (state) {
            return state.handle == null;
        }
    }

    /** Called under the lock with the handle when close() finds calls running. */
    void beforeWaiting(Pointer handle) {
    }

    /**
     * Releases the handle, after the calls running in other threads have
     * returned. Calling it again does nothing.
     */
    @Override
    public final void close() {
        Pointer h;
        boolean interrupted = false;
        synchronized (state) {
            h = state.handle;
            if (h == null) {
                return;
            }
            state.handle = null;
            if (state.users > 0) {
                beforeWaiting(h);
            }
            while (state.users > 0) {
                try {
                    state.wait();
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
        }
        cleanable.clean();                  // nothing left for it to release
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
        MozeException.check(state.destroy.applyAsInt(h), destroyName);
    }
}
