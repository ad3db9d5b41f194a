using System;
using System.Text;

namespace Mozelabel
{
    /// <summary>Calls that need no printer or port.</summary>
    public static class Library
    {
        /// <summary>The library's version number (KVAD_GetDllVersion).</summary>
        public static int Version { get { return Native.KVAD_GetDllVersion(); } }

        /// <summary>The locations of the attached USB printers of the library's list;
        /// each opens that printer as the setting "USB,&lt;location&gt;".</summary>
        public static string[] ListUsb(int size = 4096)
        {
            byte[] buffer = new byte[size];
            int length;
            MozeException.Check(Native.moze_io_list_usb(buffer, buffer.Length, out length, 0), "moze_io_list_usb");
            return CText.Decode(buffer, Encoding.ASCII).Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        }

        /// <summary>Appends a trace of every port operation to <paramref name="path"/>; null turns it off.</summary>
        public static void SetTraceFile(string path)
        {
            byte[] p = path == null ? null : CText.Path(path, "path");
            MozeException.Check(Native.moze_io_set_trace_file(p), "moze_io_set_trace_file");
        }
    }
}
