// A receipt as a widely used receipt encoder library writes it for an Epson printer: text in five scripts
// with the code pages chosen by the library, UPC-E, CODABAR, CODE93, a PDF417 and a cut, on standard output.
// node encoderjob.mjs NPM_DIR (the folder whose node_modules holds @point-of-sale/receipt-printer-encoder).
import { pathToFileURL } from 'node:url';

const library = process.argv[2] + '/node_modules/@point-of-sale/receipt-printer-encoder/dist/receipt-printer-encoder.mjs';
const { default: ReceiptPrinterEncoder } = await import(pathToFileURL(library));
const encoder = new ReceiptPrinterEncoder({ printerModel: 'epson-tm-m30iii' });
const bytes = encoder.initialize().codepage('auto')
    .line('Café crème € 4,50').line('Привет, мир').line('Ελληνικά').line('Příliš žluťoučký kůň').line('Größe Ærø')
    .barcode('123456', 'upce', 60).newline()
    .barcode('A40156B', 'codabar', 60).newline()
    .barcode('CODE93', 'code93', 60).newline()
    .pdf417('Quorvane PDF417').newline()
    .cut()
    .encode();
process.stdout.write(Buffer.from(bytes));
