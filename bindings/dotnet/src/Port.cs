using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Mozelabel
{
    /// <summary>
    /// A port of the port I/O library (moze_io_*), made from a setting string
    /// or port URI and closed until <see cref="Open"/>.
    /// </summary>
    /// <remarks>
    /// <see cref="Kill"/> may be called from another thread while a write or
    /// read runs: that transfer stops at its next check of the kill, and every
    /// later one moves nothing. Everything else is for one thread at a time.
    /// <see cref="Dispose"/> kills a running transfer; the port itself is
    /// released once no call uses it any more.
    /// </remarks>
    public sealed class Port : IDisposable
    {
        PortHandle handle;

        /// <summary>A port for a setting string or URI ("NET,127.0.0.1,9100", "FILE,out.prn", "LPT1").</summary>
        public Port(string setting)
        {
            NativeLoader.Ensure();
            handle = Create(CText.Path(setting, "setting"));
        }

        // Compiled after NativeLoader.Ensure() has run (see NativeLoader).
        [MethodImpl(MethodImplOptions.NoInlining)]
        static PortHandle Create(byte[] setting)
        {
            PortHandle h;
            int rc = Native.moze_io_port_creator(out h, setting);
            if (rc == 0)
                return h;
            h.Dispose();
            throw MozeException.ForSetting(rc, "moze_io_port_creator", setting);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static PortHandle Create(PortType type)
        {
            PortHandle h;
            int rc = Native.moze_io_port_creator2(out h, (int)type);
            if (rc == 0)
                return h;
            h.Dispose();
            throw MozeException.For(rc, "moze_io_port_creator2");
        }

        /// <summary>A port of a kind, without a URI yet (see <see cref="Uri"/>).</summary>
        public Port(PortType type)
        {
            NativeLoader.Ensure();
            handle = Create(type);
        }

        /// <summary>The port handle; a handle the library refuses (-6) once disposed.</summary>
        public PortHandle Handle { get { return handle ?? new PortHandle(); } }

        /// <summary>Closes and releases the port. Calling it again does nothing.</summary>
        public void Dispose()
        {
            PortHandle h = handle;
            handle = null;
            if (h != null)
            {
                Native.moze_io_kill(h);   // a transfer in another thread ends; -309 when not open
                h.Dispose();
            }
        }

        static void Check(int code, string function) { MozeException.Check(code, function); }

        /// <summary>The kind of port (moze_io_get_type).</summary>
        public PortType Type
        {
            get
            {
                int type;
                Check(Native.moze_io_get_type(Handle, out type), "moze_io_get_type");
                return (PortType)type;
            }
        }

        /// <summary>The port's canonical URI ("" when none is set); set it to give the port a new one.</summary>
        public string Uri
        {
            get
            {
                byte[] buffer = new byte[Constants.UriSize];
                int length;
                Check(Native.moze_io_get_uri(Handle, buffer, buffer.Length, out length), "moze_io_get_uri");
                return CText.Decode(buffer, new System.Text.UTF8Encoding(false, false));
            }
            set { Check(Native.moze_io_set_uri(Handle, CText.Path(value, "value")), "moze_io_set_uri"); }
        }

        /// <summary>The six timeouts in milliseconds.</summary>
        public Timeouts Timeouts
        {
            get
            {
                Timeouts t;
                Check(Native.moze_io_get_timeout(Handle, out t), "moze_io_get_timeout");
                return t;
            }
            set { Check(Native.moze_io_set_timeout(Handle, value), "moze_io_set_timeout"); }
        }

        /// <summary>Opens the device or connection.</summary>
        public void Open() { Check(Native.moze_io_open(Handle), "moze_io_open"); }

        /// <summary>Closes it; it can be opened again.</summary>
        public void Close() { Check(Native.moze_io_close(Handle), "moze_io_close"); }

        /// <summary>Checks the port; nothing is discarded (a network port always passes).</summary>
        public void Flush() { Check(Native.moze_io_flush(Handle), "moze_io_flush"); }

        /// <summary>Stops a running write or read (from any thread) at its next check, and every later one.</summary>
        public void Kill() { Check(Native.moze_io_kill(Handle), "moze_io_kill"); }

        /// <summary>Writes all of <paramref name="data"/>; returns the count sent (less only after a kill).</summary>
        public int Write(byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            int written;
            int rc = Native.moze_io_write(Handle, data, 0, data.Length, out written);
            if (rc != 0)
            {
                MozeException e = MozeException.For(rc, "moze_io_write");
                e.Transferred = written;
                throw e;
            }
            return written;
        }

        /// <summary>Reads <paramref name="count"/> bytes under the read timeouts; a
        /// <see cref="PortTimeoutException"/> carries what came in <see cref="MozeException.Received"/>.</summary>
        public byte[] Read(int count)
        {
            byte[] buffer = new byte[Math.Max(count, 1)];
            int got;
            return Result(Native.moze_io_read(Handle, buffer, 0, count, out got), "moze_io_read", buffer, got);
        }

        /// <summary>What has arrived, at most <paramref name="size"/> bytes.</summary>
        public byte[] ReadAvailable(int size = 4096)
        {
            byte[] buffer = new byte[Math.Max(size, 1)];
            int got;
            return Result(Native.moze_io_readexist(Handle, buffer, 0, size, out got), "moze_io_readexist", buffer, got);
        }

        /// <summary>A backend-specific request; returns the bytes the backend answered.</summary>
        public byte[] Control(int id, byte[] input, int value = 0, int outputSize = 16)
        {
            byte[] data = input ?? new byte[0];
            byte[] output = new byte[Math.Max(outputSize, 1)];
            int got;
            return Result(Native.moze_io_control(Handle, id, value, data, data.Length, output, outputSize, out got),
                          "moze_io_control", output, got);
        }

        static byte[] Result(int rc, string function, byte[] buffer, int got)
        {
            byte[] head = new byte[Math.Max(0, Math.Min(got, buffer.Length))];
            Buffer.BlockCopy(buffer, 0, head, 0, head.Length);
            if (rc != 0)
            {
                MozeException e = MozeException.For(rc, function);
                e.Received = head;
                throw e;
            }
            return head;
        }
    }
}
