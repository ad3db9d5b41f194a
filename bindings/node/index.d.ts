// TypeScript declarations of the mozelabel package.

export * from './lib/constants';

/** A string is encoded with the printer's encoding; bytes go as they are. */
export type Text = string | Uint8Array;
/** "ascii" (the default), "latin1", "utf8", or the caller's own encoder. */
export type Encoding = 'ascii' | 'latin1' | 'utf8' | 'utf-8' | ((text: string) => Uint8Array);

export interface Timeouts {
  readInterval: number;
  readMultiplier: number;
  readConstant: number;
  writeMultiplier: number;
  writeConstant: number;
  open: number;
}

/** A nonzero result code of the library. */
export class MozeError extends Error {
  /** The code: negative for the library's own, positive for the system's. */
  readonly code: number;
  /** The C function that returned it. */
  readonly function: string;
  /** The library's message for the code. */
  readonly text: string;
  /** What a read that stopped short received. */
  readonly data?: Buffer;
  /** How many bytes a write that stopped short sent. */
  readonly transferred?: number;
  /** The status byte a wait for the printer last saw. */
  readonly status?: number;
  /** What the call was given or tried, such as the field of a refused setting. */
  readonly detail?: string;
}
export class HandleError extends MozeError {}
export class ArgumentError extends MozeError {}
export class PortNotOpenError extends MozeError {}
export class PortTimeoutError extends MozeError {}
export class ConnectionFailedError extends MozeError {}

export class LibraryNotFoundError extends Error {
  /** [candidate, reason] for each place looked at. */
  readonly tried: Array<[string, string]>;
}

declare class NativeHandle {
  /** True once destroy() was called. */
  readonly destroyed: boolean;
  /** Releases the handle; with asynchronous calls running, once they have returned. */
  destroy(): void;
}

export interface SetupOptions { speed?: number; density?: number; gap?: boolean; distance?: number; offset?: number }
export interface TextOptions { font?: number; rotation?: number; xMultiplier?: number; yMultiplier?: number }
export interface BlockOptions extends TextOptions { spacing?: number; alignment?: number }
export interface BarcodeOptions {
  type?: number; height?: number; readable?: boolean; rotation?: number; narrow?: number; wide?: number;
}
export interface QrCodeOptions {
  level?: number; cellWidth?: number; manual?: boolean; rotation?: number; model2?: boolean; mask?: number;
  quote?: boolean;
}

export class Printer extends NativeHandle {
  constructor(model?: string, options?: { encoding?: Encoding; setting?: string });
  readonly model: string;
  open(setting: string): void;
  openAsync(setting: string): Promise<void>;
  /** The port of an installed printer queue; on Windows the name goes as UTF-16 (DriverPortOpenW). */
  openQueue(name: string): void;
  close(): void;
  /** Returns the count sent. */
  write(data: Uint8Array): number;
  writeAsync(data: Uint8Array): Promise<number>;
  read(size: number): Buffer;
  readAsync(size: number): Promise<Buffer>;
  transact(data: Uint8Array, size: number): Buffer;
  transactAsync(data: Uint8Array, size: number): Promise<Buffer>;
  readReply(end: number, options?: { start?: number; size?: number }): Buffer;
  readReplyAsync(end: number, options?: { start?: number; size?: number }): Promise<Buffer>;
  /** The open port's six timeouts; assigning some of them changes those. */
  get timeouts(): Timeouts;
  set timeouts(value: Partial<Timeouts>);
  /** Stops the open port's running transfer; allowed while an asynchronous call runs. */
  kill(): void;
  sendPending(): void;
  sendPendingAsync(): Promise<void>;
  readonly pendingBytes: number;
  setup(width: number, height: number, options?: SetupOptions): void;
  clear(): void;
  print(sets?: number, copies?: number): void;
  printAsync(sets?: number, copies?: number): Promise<void>;
  formFeed(): void;
  feed(length: number): void;
  home(): void;
  offset(distance: number): void;
  direction(reverse: boolean): void;
  setTear(on?: boolean): void;
  setRibbon(on?: boolean): void;
  setCodePage(codePage: number): void;
  learn(): void;
  selfTest(): void;
  text(x: number, y: number, content: Text, options?: TextOptions): void;
  block(x: number, y: number, width: number, height: number, content: Text, options?: BlockOptions): void;
  barcode(x: number, y: number, content: Text, options?: BarcodeOptions): void;
  qrcode(x: number, y: number, content: Text, options?: QrCodeOptions): void;
  pdf417(x: number, y: number, width: number, height: number, content: Text,
    options?: { rotation?: number; options?: Text }): void;
  box(x1: number, y1: number, x2: number, y2: number, options?: { thickness?: number }): void;
  /** A picture file's path (on Windows as UTF-16, KVAD_BitMapW), or the bytes of a BMP, PNG or JPEG file. */
  bitmap(x: number, y: number, picture: string | Uint8Array, options?: { mode?: number }): void;
  /** Raw pixels, top row first, in a PixelFormat (RGBA32 by default). */
  bitmapPixels(x: number, y: number, width: number, height: number, pixels: Uint8Array,
    options?: { format?: number; stride?: number; mode?: number }): void;
  /** Text in any script and font as one picture; `style` is TextStyle bits. Strings go as UTF-8. */
  textPicture(x: number, y: number, text: Text,
    options: { font: string; height: number; rotation?: number; style?: number }): void;
  /** Dither.DIFFUSION (the default) or Dither.THRESHOLD for later pictures. */
  setDither(method: number): void;
  status(): number;
  statusAsync(): Promise<number>;
  serialNumber(): string;
  serialNumberAsync(): Promise<string>;
  /** Waits until the printer neither prints nor pauses; its status byte. */
  waitPrinted(timeoutMs?: number): number;
  waitPrintedAsync(timeoutMs?: number): Promise<number>;
  static version(): number;
}

export class Port extends NativeHandle {
  constructor(what: string | { type: number });
  readonly type: number;
  uri: string;
  /** Reads all six; assigning some of them changes those. */
  get timeouts(): Timeouts;
  set timeouts(value: Partial<Timeouts>);
  open(): void;
  openAsync(): Promise<void>;
  close(): void;
  flush(): void;
  /** Stops a running transfer and every later one; allowed while an asynchronous call runs. */
  kill(): void;
  write(data: Uint8Array): number;
  writeAsync(data: Uint8Array): Promise<number>;
  read(count: number): Buffer;
  readAsync(count: number): Promise<Buffer>;
  readAvailable(size?: number): Buffer;
  readAvailableAsync(size?: number): Promise<Buffer>;
  control(id: number, data?: Uint8Array, options?: { value?: number; outSize?: number }): Buffer;
}

export function errorMessage(code: number, language?: number): string;
/** A status byte in words (FormatStatus). */
export function statusText(status: number, language?: number): string;
export function setMessageLanguage(language: number): void;
export function messageLanguage(): number;
/** Loads the library and makes it the one in use; returns where it came from. */
export function loadLibrary(path?: string): string;
export function libraryPath(): string | null;
export function libraryCandidates(explicit?: string, options?: {
  env?: Record<string, string | undefined>; platform?: string; arch?: string; packageDir?: string;
}): string[];
export function version(): number;
export function listUsb(size?: number): string[];
export function setTraceFile(path: string | null): void;
/** The library's verdict on a setting, without opening it: the code it gets and why, or what it opens. */
export function settingReason(setting: string): { code: number; reason: string };
