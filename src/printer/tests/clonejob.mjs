// A QR code as an npm ESC/POS library for the printers sold as ESC/POS clones sends it (escpos 2.x's
// qrcode(): GS Z and ESC Z), then a cut, on standard output.
// node clonejob.mjs NPM_DIR TEXT
import { createRequire } from 'node:module';

const require = createRequire(process.argv[2] + '/node_modules/');
const Printer = require('escpos/printer');
const bytes = [];
const printer = new Printer({ write(data, done) { bytes.push(Buffer.from(data)); if (done) done(); } });
printer.qrcode(process.argv[3], 3, 'L', 6).cut().flush();
process.stdout.write(Buffer.concat(bytes));
