using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Text;

namespace Mozelabel
{
    /// <summary>
    /// The native mozelabel library could not be loaded. The message lists
    /// each place looked at with the reason it failed, and how to fix it;
    /// <see cref="Tried"/> holds the same pairs (place, reason).
    /// </summary>
    public sealed class LibraryNotFoundException : DllNotFoundException
    {
        /// <summary>Each place looked at, with the reason it gave no library.</summary>
        public ReadOnlyCollection<KeyValuePair<string, string>> Tried { get; private set; }

        internal LibraryNotFoundException(IList<KeyValuePair<string, string>> tried, string fix, Exception inner)
            : base(Text(tried, fix, inner), inner)
        {
            Tried = new ReadOnlyCollection<KeyValuePair<string, string>>(tried);
        }

        static string Text(IList<KeyValuePair<string, string>> tried, string fix, Exception inner)
        {
            var text = new StringBuilder("the mozelabel library could not be loaded; tried:");
            foreach (KeyValuePair<string, string> place in tried)
                text.Append("\n  ").Append(place.Key).Append(": ").Append(place.Value);
            if (inner != null)
                text.Append("\nthe runtime said: ").Append(inner.Message);
            return text.Append('\n').Append(fix).ToString();
        }
    }
}
