// A program written against the shipped declarations; the types test
// compiles it with tsc. Each @ts-expect-error marks a call the
// declarations must refuse.
import * as mozelabel from '../..';

export async function label(setting: string): Promise<[number, string, number]> {
  const p = new mozelabel.Printer('ML-310', {encoding: 'utf8'});
  try {
    await p.openAsync(setting);
    p.setup(60, 40, {speed: 3, gap: false});
    p.text(1, 2, 'x', {rotation: mozelabel.Rotation.R90, xMultiplier: 2});
    p.barcode(1, 2, Buffer.from('123'), {type: mozelabel.BarcodeType.EAN13});
    p.qrcode(1, 2, 'q', {level: mozelabel.QrLevel.H, quote: false});
    p.bitmap(0, 0, new Uint8Array(4));
    // @ts-expect-error the content is missing
    p.text(1, 2);
    // @ts-expect-error an option of another command
    p.box(1, 2, 3, 4, {speed: 3});
    // @ts-expect-error not an encoding
    new mozelabel.Printer('ML-310', {encoding: 'gbk'});
    await p.printAsync(1, 2);
    return [await p.statusAsync(), await p.serialNumberAsync(), p.write(Buffer.from('x'))];
  } catch (e) {
    if (e instanceof mozelabel.MozeError) {
      const where: string = e.function;
      const code: number = e.code;
      throw new Error(`${where} ${code} ${e.text}`);
    }
    throw e;
  } finally {
    p.destroy();
  }
}

export function port(): mozelabel.Timeouts {
  const port = new mozelabel.Port({type: mozelabel.PortType.NET});
  port.timeouts = {readConstant: 5};
  // @ts-expect-error timeouts are numbers
  port.timeouts = {open: 'soon'};
  port.kill();
  const code: -309 = mozelabel.ResultCode.NOT_OPEN;
  return code ? port.timeouts : port.timeouts;
}
