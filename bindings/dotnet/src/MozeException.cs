using System;
using System.Runtime.CompilerServices;
using System.Collections.Generic;

namespace Mozelabel
{
    /// <summary>
    /// A nonzero result code of the library: <see cref="Code"/>, the C
    /// <see cref="Function"/> that returned it, and the library's message
    /// for it (FormatError) in <see cref="Exception.Message"/>.
    /// Subclasses name the common families.
    /// </summary>
    [Serializable]
    public class MozeException : Exception
    {
        static int language = (int)Mozelabel.Language.English;

        /// <summary>The result code: negative for the library's own, positive for the system's.</summary>
        public int Code { get; private set; }

        /// <summary>The C function that returned the code.</summary>
        public string Function { get; private set; }

        /// <summary>Bytes a read received before it failed (empty when none).</summary>
        public byte[] Received { get; internal set; }

        /// <summary>Bytes a write sent before it failed.</summary>
        public int Transferred { get; internal set; }

        /// <summary>What the call was given or tried, such as the field of a refused
        /// setting (moze_io_setting_reason); null when there is nothing to add.</summary>
        public string Detail { get; internal set; }

        /// <summary>An exception for a code, with the library's message.</summary>
        public MozeException(int code, string function) : this(code, function, MessageFor(code, language)) { }

        /// <summary>An exception for a code with a given message.</summary>
        public MozeException(int code, string function, string message) : base(message)
        {
            Code = code;
            Function = function;
            Received = new byte[0];
        }

        /// <summary>
        /// The language of the messages exceptions carry: <c>Language.English</c>
        /// (the default), <c>Language.Chinese</c>, or <c>Language.Auto</c>
        /// for the user's own.
        /// </summary>
        public static Language MessageLanguage
        {
            get { return (Language)language; }
            set { language = (int)value; }
        }

        /// <summary>
        /// The library's message for a code, decoded from the code page it is
        /// stored in: UTF-8 on Linux; on Windows GBK (936) for the library's
        /// own codes and the ANSI code page for system codes.
        /// </summary>
        public static string MessageFor(int code, Language language)
        {
            NativeLoader.Ensure();   // before MessageFor(int, int) is compiled: see NativeLoader
            return MessageFor(code, (int)language);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static string MessageFor(int code, int language)
        {
            byte[] buffer = new byte[1024];
            Native.FormatError(code, language, buffer, 0, buffer.Length);
            string text = CText.Decode(buffer, CText.MessageEncoding(code));
            return text.Length > 0 ? text : "system error " + code;
        }

        /// <inheritdoc/>
        public override string ToString()
        {
            string text = GetType().FullName + ": " + Function + " returned " + Code + ": " + Message.Replace('\n', ' ');
            return string.IsNullOrEmpty(Detail) ? text : text + " (" + Detail + ")";
        }

        static readonly Dictionary<int, Func<int, string, MozeException>> Families = MakeFamilies();

        static Dictionary<int, Func<int, string, MozeException>> MakeFamilies()
        {
            var f = new Dictionary<int, Func<int, string, MozeException>>();
            Func<int, string, MozeException> handle = (c, fn) => new HandleException(c, fn);
            Func<int, string, MozeException> timeout = (c, fn) => new PortTimeoutException(c, fn);
            Func<int, string, MozeException> connection = (c, fn) => new ConnectionFailedException(c, fn);
            f[(int)ResultCode.InvalidHandle] = handle;
            f[(int)ResultCode.IoHandle] = handle;
            f[(int)ResultCode.Parameter] = (c, fn) => new MozeArgumentException(c, fn);
            f[(int)ResultCode.NotOpen] = (c, fn) => new PortNotOpenException(c, fn);
            f[(int)ResultCode.WriteTimeout] = timeout;
            f[(int)ResultCode.ReadTimeout] = timeout;
            f[(int)ResultCode.OpenFailed] = connection;
            f[(int)ResultCode.NetConnect] = connection;
            f[(int)ResultCode.NetHostNotFound] = connection;
            // The system's codes for a refused, reset, aborted or unreachable
            // connection: Windows Sockets on Windows, errno on Linux.
            int[] system = CText.IsWindows
                ? new[] { 10061, 10054, 10053, 10051, 10065, 10060 }
                : new[] { 111, 104, 103, 101, 113, 110, 32 };
            foreach (int code in system)
                f[code] = connection;
            return f;
        }

        /// <summary>The exception for a code (of its family's class).</summary>
        public static MozeException For(int code, string function)
        {
            Func<int, string, MozeException> make;
            return Families.TryGetValue(code, out make) ? make(code, function) : new MozeException(code, function);
        }

        /// <summary>Throws the exception for a nonzero code.</summary>
        public static void Check(int code, string function)
        {
            if (code != 0)
                throw For(code, function);
        }

        /// <summary>
        /// The exception for a call given a port setting: its <see cref="Detail"/>
        /// says which field was refused, or what the port tried to open.
        /// </summary>
        public static MozeException ForSetting(int code, string function, byte[] setting)
        {
            MozeException e = For(code, function);
            if (code != (int)ResultCode.InvalidHandle && code != (int)ResultCode.IoHandle)
                e.Detail = SettingReason(setting);
            return e;
        }

        /// <summary>
        /// The exception for a queue call: its <see cref="Detail"/> says when the
        /// system's print service is not running.
        /// </summary>
        public static MozeException ForQueue(int code, string function)
        {
            MozeException e = For(code, function);
            const int rpcServerUnavailable = 1722, connectionRefused = 111;
            if (CText.IsWindows && code == rpcServerUnavailable)
                e.Detail = "the print spooler service is not running (RPC server unavailable)";
            else if (!CText.IsWindows && code == connectionRefused)
                e.Detail = "no CUPS scheduler is running (connection refused)";
            return e;
        }

        /// <summary>Why the library refuses a setting (the field and what it must be), or what an
        /// accepted one opens; see moze_io_setting_reason in moze_io_port.h.</summary>
        public static string SettingReason(byte[] setting)
        {
            byte[] buffer = new byte[512];
            Native.moze_io_setting_reason(setting, buffer, 0, buffer.Length);
            return CText.Decode(buffer, CText.MessageEncoding(1));
        }
    }

    /// <summary>The printer or port handle is null, destroyed or not one of the library's.</summary>
    [Serializable]
    public class HandleException : MozeException
    {
        /// <summary>See <see cref="MozeException"/>.</summary>
        public HandleException(int code, string function) : base(code, function) { }
    }

    /// <summary>An argument out of range (-1).</summary>
    [Serializable]
    public class MozeArgumentException : MozeException
    {
        /// <summary>See <see cref="MozeException"/>.</summary>
        public MozeArgumentException(int code, string function) : base(code, function) { }
    }

    /// <summary>The port is not open (-309).</summary>
    [Serializable]
    public class PortNotOpenException : MozeException
    {
        /// <summary>See <see cref="MozeException"/>.</summary>
        public PortNotOpenException(int code, string function) : base(code, function) { }
    }

    /// <summary>A write or read ran out of time.</summary>
    [Serializable]
    public class PortTimeoutException : MozeException
    {
        /// <summary>See <see cref="MozeException"/>.</summary>
        public PortTimeoutException(int code, string function) : base(code, function) { }
    }

    /// <summary>The printer could not be reached or dropped the connection.</summary>
    [Serializable]
    public class ConnectionFailedException : MozeException
    {
        /// <summary>See <see cref="MozeException"/>.</summary>
        public ConnectionFailedException(int code, string function) : base(code, function) { }
    }
}
