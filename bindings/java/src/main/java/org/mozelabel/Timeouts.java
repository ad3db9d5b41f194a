package org.mozelabel;

import com.sun.jna.Structure;

/** A port's six timeouts in milliseconds: the C record {@code moze_io_timeout}. */
@Structure.FieldOrder({"read_interval", "read_multiplier", "read_constant", "write_multiplier", "write_constant",
    "open"})
public class Timeouts extends Structure {
    public int read_interval;
    public int read_multiplier;
    public int read_constant;
    public int write_multiplier;
    public int write_constant;
    public int open;

    public Timeouts() {
    }

    public Timeouts(int readInterval, int readMultiplier, int readConstant, int writeMultiplier, int writeConstant,
            int open) {
        this.read_interval = readInterval;
        this.read_multiplier = readMultiplier;
        this.read_constant = readConstant;
        this.write_multiplier = writeMultiplier;
        this.write_constant = writeConstant;
        this.open = open;
    }

    /** The record passed by value, as moze_io_set_timeout takes it. */
    public static class ByValue extends Timeouts implements Structure.ByValue {
        public ByValue() {
        }

        public ByValue(Timeouts t) {
            super(t.read_interval, t.read_multiplier, t.read_constant, t.write_multiplier, t.write_constant, t.open);
        }
    }
}
