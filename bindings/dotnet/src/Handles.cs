using System;
using System.Runtime.InteropServices;

namespace Mozelabel
{
    /// <summary>
    /// A printer handle (<c>Printer *</c>), released through PrinterDestroy
    /// exactly once, also when the owner forgets to dispose it. While a call
    /// is running with the handle the runtime keeps it alive, so a dispose
    /// from another thread cannot free it under that call.
    /// </summary>
    public sealed class PrinterHandle : SafeHandle
    {
        /// <summary>A handle that is not set (the library answers -6 for it).</summary>
        public PrinterHandle() : base(IntPtr.Zero, true) { }

        /// <inheritdoc/>
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        /// <inheritdoc/>
        protected override bool ReleaseHandle()
        {
            return Native.PrinterDestroy(handle) == 0;
        }
    }

    /// <summary>
    /// A port object (<c>moze_io_port *</c>), released through
    /// moze_io_port_destroy exactly once; kept alive while a call runs with it.
    /// </summary>
    public sealed class PortHandle : SafeHandle
    {
        /// <summary>A handle that is not set (the library answers -6 for it).</summary>
        public PortHandle() : base(IntPtr.Zero, true) { }

        PortHandle(IntPtr port) : base(IntPtr.Zero, false) { SetHandle(port); }

        /// <summary>A port that someone else owns (a printer's): never destroyed through this handle.</summary>
        public static PortHandle Borrowed(IntPtr port) { return new PortHandle(port); }

        /// <inheritdoc/>
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        /// <inheritdoc/>
        protected override bool ReleaseHandle()
        {
            return Native.moze_io_port_destroy(handle) == 0;
        }
    }
}
