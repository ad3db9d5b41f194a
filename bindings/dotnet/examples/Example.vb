' Prints a label from VB.NET: the same calls as Example.cs.
' Build: vbc -r:Mozelabel.Net.dll Example.vb (mozelabel.dll of the process's bitness beside it).
Imports System.Text
Imports Mozelabel

Module Example
    Function Main(args As String()) As Integer
        Dim setting As String = If(args.Length > 0, args(0), "NET,127.0.0.1,9100")
        Try
            Using printer As New LabelPrinter("ML-310", New UTF8Encoding(False))
                printer.Open(setting)
                printer.Setup(60, 40)
                printer.SetCodePage(65001)
                printer.Clear()
                printer.Text(40, 30, "mozelabel")
                printer.Barcode(40, 80, "12345678", height:=60)
                printer.QrCode(300, 80, "https://example.org", level:=QrLevel.M, cellWidth:=4)
                printer.PrintLabel()
                Console.WriteLine("status {0}, serial number {1}", printer.Status(), printer.SerialNumber())
            End Using
            Return 0
        Catch e As MozeException
            Console.Error.WriteLine("{0} returned {1}: {2}", e.Function, e.Code, e.Message)
            Return 1
        End Try
    End Function
End Module
