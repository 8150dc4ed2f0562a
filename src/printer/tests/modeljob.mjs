// The same receipt as a widely used receipt encoder library writes it for a printer model of its own
// (epson-tm-p20ii: 58 mm, 32 columns; epson-tm-t88v: 180 dpi, 42; epson-tm-m30iii: 80 mm, 48): a rule
// across the paper, a centred and a right-aligned line, a rule and a cut, on standard output.
// node modeljob.mjs NPM_DIR PRINTER_MODEL
import { pathToFileURL } from 'node:url';

const library = process.argv[2] + '/node_modules/@point-of-sale/receipt-printer-encoder/dist/receipt-printer-encoder.mjs';
const { default: ReceiptPrinterEncoder } = await import(pathToFileURL(library));
const encoder = new ReceiptPrinterEncoder({ printerModel: process.argv[3] });
const bytes = encoder.initialize()
    .rule()
    .align('center').line('Quorvane')
    .align('right').line('4,50')
    .align('left').rule()
    .cut()
    .encode();
process.stdout.write(Buffer.from(bytes));
