using System;
using System.Runtime.CompilerServices;
using System.Text;

namespace Mozelabel
{
    /// <summary>Calls that need no printer or port.</summary>
    public static class Library
    {
        /// <summary>The library's version number (KVAD_GetDllVersion).</summary>
        public static int Version
        {
            get
            {
                NativeLoader.Ensure();
                return VersionNumber();
            }
        }

        // Every public entry first loads the library, then calls a method of
        // its own (see NativeLoader): Mono binds the native functions a method
        // calls when it compiles that method.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static int VersionNumber() { return Native.KVAD_GetDllVersion(); }

        /// <summary>The locations of the attached USB printers of the library's list;
        /// each opens that printer as the setting "USB,&lt;location&gt;".</summary>
        public static string[] ListUsb(int size = 4096)
        {
            NativeLoader.Ensure();
            return UsbLocations(size);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static string[] UsbLocations(int size)
        {
            byte[] buffer = new byte[size];
            int length;
            MozeException.Check(Native.moze_io_list_usb(buffer, buffer.Length, out length, 0), "moze_io_list_usb");
            return CText.Decode(buffer, Encoding.ASCII).Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        }

        /// <summary>Appends a trace of every port operation to <paramref name="path"/>; null turns it off.</summary>
        public static void SetTraceFile(string path)
        {
            NativeLoader.Ensure();
            TraceTo(path == null ? null : CText.Path(path, "path"));
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void TraceTo(byte[] path)
        {
            MozeException.Check(Native.moze_io_set_trace_file(path), "moze_io_set_trace_file");
        }
    }
}
