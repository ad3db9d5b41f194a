// Prints a label: Example.exe [SETTING], for instance NET,127.0.0.1,9100
// (the virtual printer of `mozelabel serve`).
using System;
using System.Text;
using Mozelabel;

namespace MozelabelExample
{
    public static class Program
    {
        public static int Main(string[] args)
        {
            string setting = args.Length > 0 ? args[0] : "NET,127.0.0.1,9100";
            try
            {
                using (var printer = new LabelPrinter("ML-310", new UTF8Encoding(false)))
                {
                    printer.Open(setting);
                    printer.Setup(60, 40);                  // 60 x 40 mm, gap sensor
                    printer.SetCodePage(65001);             // the printer reads UTF-8, as the encoding writes
                    printer.Clear();
                    printer.Text(40, 30, "mozelabel");
                    printer.Barcode(40, 80, "12345678", height: 60);
                    printer.QrCode(300, 80, "https://example.org", level: QrLevel.M, cellWidth: 4);
                    printer.PrintLabel();
                    Console.WriteLine("status {0}, serial number {1}", printer.Status(), printer.SerialNumber());
                }
                return 0;
            }
            catch (MozeException e)
            {
                Console.Error.WriteLine("{0} returned {1}: {2}", e.Function, e.Code, e.Message);
                return 1;
            }
        }
    }
}
