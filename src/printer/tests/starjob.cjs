// A receipt as the Star printer types of three receipt libraries from npm write it, on standard output:
// node starjob.cjs NPM_DIR CLIENT COLUMNS [picture], CLIENT one of star-prnt and star-line
// (receipt-printer-encoder), node-thermal-printer, starsbcs, starlinesbcs and stargraphic (receiptline). Each
// job holds the same text lines, a bar code and a QR code, and ends with a cut; "picture" gives receiptline a
// 64-dot black square with a 16-dot hole in its middle instead, thresholded rather than dithered.
const { pathToFileURL } = require('node:url');

const [npm, client, columnsText, extra] = process.argv.slice(2);
const columns = Number(columnsText);
const lines = ['Quorvane Star', 'Total 12.50', 'Thank you'];
const ean = '4006381333931';
const qr = 'https://example.com/star';

async function encoderJob(language) {
    const library = npm + '/node_modules/@point-of-sale/receipt-printer-encoder/dist/receipt-printer-encoder.mjs';
    const { default: ReceiptPrinterEncoder } = await import(pathToFileURL(library));
    const encoder = new ReceiptPrinterEncoder({ language, columns });
    encoder.initialize();
    for (const line of lines)
        encoder.line(line);
    return encoder.barcode(ean, 'ean13', 60).newline().qrcode(qr).newline().cut().encode();
}

function thermalPrinterJob() {
    const { printer: ThermalPrinter, types } = require(npm + '/node_modules/node-thermal-printer');
    // The interface is never opened: the job is only taken as bytes.
    const printer = new ThermalPrinter({ type: types.STAR, interface: 'tcp://127.0.0.1:9', width: columns });
    for (const line of lines)
        printer.println(line);
    printer.printBarcode(ean, 3, { characters: 1, height: 60 });
    printer.newLine();
    printer.printQR(qr);
    printer.newLine();
    printer.cut();
    return printer.getBuffer();
}

// The picture as a PNG, in base64.
function picture() {
    const { PNG } = require(npm + '/node_modules/pngjs');
    const png = new PNG({ width: 64, height: 64 });
    for (let y = 0; y < 64; y++)
        for (let x = 0; x < 64; x++) {
            const hole = x >= 24 && x < 40 && y >= 24 && y < 40;
            const i = (y * 64 + x) * 4;
            png.data[i] = png.data[i + 1] = png.data[i + 2] = hole ? 255 : 0;
            png.data[i + 3] = 255;
        }
    return PNG.sync.write(png).toString('base64');
}

function receiptlineJob(command) {
    const receiptline = require(npm + '/node_modules/receiptline');
    const doc = extra === 'picture'
        ? `{image:${picture()}}\n=\n`
        : lines.join('\n') + `\n{code:${ean}; option:ean,hri}\n{code:${qr}; option:qrcode,4,l}\n=\n`;
    return Buffer.from(receiptline.transform(doc, { cpl: columns, encoding: 'cp437', command, cutting: true, gradient: false }), 'binary');
}

(async () => {
    let job;
    if (client === 'star-prnt' || client === 'star-line')
        job = await encoderJob(client);
    else if (client === 'node-thermal-printer')
        job = thermalPrinterJob();
    else
        job = receiptlineJob(client);
    process.stdout.write(Buffer.from(job));
})();
