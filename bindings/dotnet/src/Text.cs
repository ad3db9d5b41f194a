using System;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

namespace Mozelabel
{
    /// <summary>Text to and from the library's C strings.</summary>
    internal static class CText
    {
        static readonly object Lock = new object();
        static bool codePagesRegistered;

        [DllImport("kernel32.dll", ExactSpelling = true)]
        static extern uint GetACP();

        /// <summary>The system's 8-bit (ANSI) code page on Windows: what the A functions take.</summary>
        internal static Encoding Ansi
        {
            get { return CodePage((int)GetACP()); }
        }

        internal static bool IsWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        /// <summary>ASCII that refuses every other character instead of sending '?'.</summary>
        internal static readonly Encoding StrictAscii =
            Encoding.GetEncoding("us-ascii", EncoderFallback.ExceptionFallback, DecoderFallback.ReplacementFallback);

        /// <summary>
        /// A code page by number. .NET Core and .NET 5+ know only UTF-8, UTF-16
        /// and Latin-1 until CodePagesEncodingProvider (package
        /// System.Text.Encoding.CodePages) is registered, so GBK (936) and the
        /// Windows ANSI code pages need it there; .NET Framework and Mono have
        /// them built in (Mono: the I18N.CJK assembly, Debian's
        /// libmono-i18n-cjk4.0-cil). Reflection keeps this source free of a
        /// compile-time reference that .NET Framework 4.x lacks.
        /// </summary>
        internal static Encoding CodePage(int number)
        {
            lock (Lock)
            {
                if (!codePagesRegistered)
                {
                    codePagesRegistered = true;
                    Type provider = Type.GetType(
                        "System.Text.CodePagesEncodingProvider, System.Text.Encoding.CodePages", false);
                    MethodInfo register = typeof(Encoding).GetMethod("RegisterProvider");
                    if (provider != null && register != null)
                    {
                        object instance = provider.GetProperty("Instance").GetValue(null, null);
                        register.Invoke(null, new object[] { instance });
                    }
                }
            }
            return Encoding.GetEncoding(number);
        }

        /// <summary>The code page the library's message for <paramref name="code"/> is in.</summary>
        internal static Encoding MessageEncoding(int code)
        {
            if (!IsWindows)
                return new UTF8Encoding(false, false);
            // Library messages are stored in GBK; system messages come from
            // FormatMessageA in the ANSI code page.
            return code <= 0 ? CodePage(936) : Ansi;
        }

        /// <summary>The bytes before the first 0 byte.</summary>
        internal static int Length(byte[] buffer)
        {
            int n = Array.IndexOf(buffer, (byte)0);
            return n < 0 ? buffer.Length : n;
        }

        internal static string Decode(byte[] buffer, Encoding encoding)
        {
            return encoding.GetString(buffer, 0, Length(buffer));
        }

        /// <summary>A NUL-terminated C string; a NUL inside would cut it short, so it is refused.</summary>
        internal static byte[] Encode(string text, Encoding encoding, string what)
        {
            if (text == null)
                throw new ArgumentNullException(what);
            return Terminate(encoding.GetBytes(text), what);
        }

        /// <summary>A text that goes to the library as UTF-16: a NUL inside would cut it short.</summary>
        internal static void RefuseNul(string text, string what)
        {
            if (text == null)
                throw new ArgumentNullException(what);
            if (text.IndexOf('\0') >= 0)
                throw new ArgumentException(what + " holds a 0 character, which would end it early", what);
        }

        internal static byte[] Terminate(byte[] bytes, string what)
        {
            if (bytes == null)
                throw new ArgumentNullException(what);
            if (Array.IndexOf(bytes, (byte)0) >= 0)
                throw new ArgumentException(what + " holds a 0 byte, which would end it early", what);
            byte[] c = new byte[bytes.Length + 1];
            Buffer.BlockCopy(bytes, 0, c, 0, bytes.Length);
            return c;
        }

        /// <summary>A file name or setting as the library opens it: the system's 8-bit code page.</summary>
        internal static byte[] Path(string path, string what)
        {
            Encoding encoding = IsWindows ? Ansi : new UTF8Encoding(false, true);
            return Encode(path, encoding, what);
        }
    }
}
