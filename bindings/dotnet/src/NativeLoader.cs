using System;
using System.Collections.Generic;
using System.ComponentModel;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Mozelabel
{
    /// <summary>
    /// Loads the native library before its first call, so that a missing one
    /// is a <see cref="LibraryNotFoundException"/> that says where it was looked
    /// for, not a bare <c>DllNotFoundException</c> from deep inside a call.
    /// </summary>
    /// <remarks>
    /// <c>MOZELABEL_LIBRARY</c>, when set, names the one file to load: it is
    /// loaded by its path before any call, and the runtime's own search then
    /// finds it already loaded under its name (mozelabel.dll on Windows, the
    /// soname libmozelabel.so.1 on Linux). Without it the runtime searches as
    /// usual, and a failure lists the places that search covers.
    /// Mono binds a native function when it compiles a method that calls it,
    /// and a failed binding stays failed: so each public entry calls
    /// <see cref="Ensure"/> first and then a method of its own, kept from
    /// being inlined, that makes the native calls.
    /// </remarks>
    internal static class NativeLoader
    {
        internal const string EnvironmentVariable = "MOZELABEL_LIBRARY";
        const int ErrorBadExeFormat = 193;
        const int RtldNow = 2, RtldGlobal = 0x100;

        static readonly object Lock = new object();
        static volatile bool loaded;

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, ExactSpelling = true, SetLastError = true)]
        static extern IntPtr LoadLibraryW(string path);

        [DllImport("libdl.so.2", ExactSpelling = true)]
        static extern IntPtr dlopen(string path, int flags);

        [DllImport("libdl.so.2", ExactSpelling = true)]
        static extern IntPtr dlerror();

        static bool Is64Bit { get { return IntPtr.Size == 8; } }

        /// <summary>Makes sure the library is loaded; throws <see cref="LibraryNotFoundException"/> when it cannot be.</summary>
        internal static void Ensure()
        {
            if (loaded)
                return;
            lock (Lock)
            {
                if (loaded)
                    return;
                string named = Environment.GetEnvironmentVariable(EnvironmentVariable);
                if (!string.IsNullOrEmpty(named))
                {
                    string reason = Preload(named);
                    if (reason != null)
                        throw new LibraryNotFoundException(new[] { Place(named, reason) }, Fix(CText.IsWindows), null);
                }
                try
                {
                    Probe();
                }
                catch (DllNotFoundException e)
                {
                    throw NotFound(e);
                }
                catch (BadImageFormatException e)
                {
                    throw NotFound(e);
                }
                catch (EntryPointNotFoundException e)
                {
                    throw new LibraryNotFoundException(new[] { Place(FileName(CText.IsWindows),
                        "loads, but is not the mozelabel library (no KVAD_GetDllVersion)") }, Fix(CText.IsWindows), e);
                }
                loaded = true;
            }
        }

        // Compiled only after the preload, as the remarks above explain.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static void Probe()
        {
            Native.KVAD_GetDllVersion();
        }

        static KeyValuePair<string, string> Place(string place, string reason)
        {
            return new KeyValuePair<string, string>(place, reason);
        }

        /// <summary>Loads the file at <paramref name="path"/>; null, or why it did not load.</summary>
        static string Preload(string path)
        {
            if (!File.Exists(path))
                return "no such file";
            if (CText.IsWindows)
            {
                if (LoadLibraryW(path) != IntPtr.Zero)
                    return null;
                int error = Marshal.GetLastWin32Error();
                return new Win32Exception(error).Message + (error == ErrorBadExeFormat ? " (" + Bitness(path) + ")" : "");
            }
            if (dlopen(path, RtldNow | RtldGlobal) != IntPtr.Zero)
                return null;
            return Marshal.PtrToStringAnsi(dlerror()) ?? "does not load";
        }

        static LibraryNotFoundException NotFound(Exception e)
        {
            bool windows = CText.IsWindows;
            var tried = new List<KeyValuePair<string, string>>();
            foreach (string folder in Folders(windows, Environment.GetEnvironmentVariable(windows ? "PATH" : "LD_LIBRARY_PATH")))
            {
                string path = Path.Combine(folder, FileName(windows));
                tried.Add(Place(path, !File.Exists(path) ? "no such file"
                                       : windows ? "there, but does not load: " + Bitness(path)
                                       : "there, but does not load"));
            }
            if (!windows)
                tried.Add(Place(FileName(false), "not among the libraries the system's loader knows (ldconfig -p)"));
            return new LibraryNotFoundException(tried, Fix(windows), e);
        }

        /// <summary>The library's file name as the runtime asks for it.</summary>
        internal static string FileName(bool windows)
        {
            if (windows)
                return "mozelabel.dll";
            // Mono maps the name through Mozelabel.Net.dll.config; .NET adds lib and .so.
            return Type.GetType("Mono.Runtime") != null ? "libmozelabel.so.1" : "libmozelabel.so";
        }

        /// <summary>The folders the runtime's search covers, in its order, each once.</summary>
        internal static List<string> Folders(bool windows, string searchPath)
        {
            var folders = new List<string>();
            Action<string> add = folder =>
            {
                string full = (folder ?? "").TrimEnd('/', '\\');
                if (full.Length == 0)
                    return;
                if (!folders.Exists(f => string.Equals(f, full, windows ? StringComparison.OrdinalIgnoreCase
                                                                       : StringComparison.Ordinal)))
                    folders.Add(full);
            };
            add(Path.GetDirectoryName(typeof(NativeLoader).Assembly.Location));
            add(AppDomain.CurrentDomain.BaseDirectory);
            if (windows)
            {
                add(Environment.SystemDirectory);
                add(Environment.GetEnvironmentVariable("SystemRoot"));
                add(Environment.CurrentDirectory);
            }
            foreach (string folder in (searchPath ?? "").Split(windows ? ';' : ':'))
                add(folder.Trim());
            return folders;
        }

        /// <summary>What a DLL's header says about its machine, against this process's.</summary>
        static string Bitness(string path)
        {
            int bits = 0;
            try
            {
                using (var reader = new BinaryReader(File.OpenRead(path)))
                {
                    reader.BaseStream.Seek(0x3c, SeekOrigin.Begin);
                    reader.BaseStream.Seek(reader.ReadInt32() + 4, SeekOrigin.Begin);
                    ushort machine = reader.ReadUInt16();
                    bits = machine == 0x14c ? 32 : machine == 0x8664 ? 64 : 0;
                }
            }
            catch (IOException)
            {
            }
            catch (ArgumentException)
            {
            }
            int mine = Is64Bit ? 64 : 32;
            if (bits == 0)
                return "not a Windows DLL this process can read";
            return bits == mine ? "a " + bits + "-bit DLL, as this process is (one of the DLLs it needs may be missing)"
                                : "a " + bits + "-bit DLL, but this process is " + mine + "-bit";
        }

        static string Fix(bool windows)
        {
            if (windows)
                return "put the SDK's " + (Is64Bit ? @"x64\" : @"x86\") + "mozelabel.dll (this process is " +
                       (Is64Bit ? "64" : "32") + "-bit) beside the application, or set " + EnvironmentVariable +
                       " to the DLL's full path";
            return "install the library (the mozelabel package, or cmake --install and ldconfig), add its folder to " +
                   "LD_LIBRARY_PATH, or set " + EnvironmentVariable + " to the full path of libmozelabel.so.1";
        }
    }
}
