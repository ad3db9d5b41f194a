using System;
using System.Drawing;
using System.Drawing.Imaging;
using System.Runtime.InteropServices;

namespace Mozelabel
{
    public sealed partial class LabelPrinter
    {
        /// <summary>A <c>System.Drawing.Bitmap</c> at (x, y), from its own memory
        /// (no temporary file): its pixels as 32-bit ARGB, converted as the same
        /// picture from a file would be. Transparent parts print white.</summary>
        public void Bitmap(int x, int y, System.Drawing.Bitmap image, int mode = 0)
        {
            if (image == null)
                throw new ArgumentNullException("image");
            BitmapData bits = image.LockBits(new Rectangle(0, 0, image.Width, image.Height), ImageLockMode.ReadOnly,
                                             System.Drawing.Imaging.PixelFormat.Format32bppArgb);
            try
            {
                if (bits.Stride >= 0)
                {
                    BitmapPixels(x, y, bits.Width, bits.Height, bits.Stride, PixelFormat.Bgra32, bits.Scan0, mode);
                    return;
                }
                // A bottom-up bitmap: its rows run toward lower addresses, which
                // the library does not take, so they are copied top row first.
                int row = bits.Width * 4;
                byte[] pixels = new byte[row * bits.Height];
                for (int i = 0; i < bits.Height; i++)
                    Marshal.Copy(IntPtr.Add(bits.Scan0, i * bits.Stride), pixels, i * row, row);
                BitmapPixels(x, y, bits.Width, bits.Height, row, PixelFormat.Bgra32, pixels, mode);
            }
            finally
            {
                image.UnlockBits(bits);
            }
        }
    }
}
