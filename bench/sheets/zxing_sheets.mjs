// Reads sheet pictures with zxing-cpp (npm zxing-wasm), every symbol on each:
// one JSON line a picture with each valid Micro QR symbol's bytes (hex) and
// corners (top left, top right, bottom right, bottom left as the reader
// names them), and the milliseconds of the read.
//
// usage: node zxing_sheets.mjs <folder holding node_modules/zxing-wasm> <picture>...

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [cache, ...files] = process.argv.slice(2);
const root = join(cache, "node_modules", "zxing-wasm", "dist");
const zxing = await import(pathToFileURL(join(root, "es", "reader", "index.js")).href);
const wasm = readFileSync(join(root, "reader", "zxing_reader.wasm"));
zxing.prepareZXingModule({
    overrides: { wasmBinary: wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength) },
});
const OPTIONS = {
    formats: ["MicroQRCode"],
    tryHarder: true,
    tryRotate: true,
    tryInvert: true,
    tryDownscale: true,
    maxNumberOfSymbols: 255,
};
// One read before the clock starts: the module's compilation is not the page's.
for (const file of files) {
    const bytes = new Uint8Array(readFileSync(file));
    const start = process.hrtime.bigint();
    const results = await zxing.readBarcodes(bytes, OPTIONS);
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    const symbols = results
        .filter((r) => r.isValid)
        .map((r) => ({
            bytes: Buffer.from(r.bytes).toString("hex"),
            corners: ["topLeft", "topRight", "bottomRight", "bottomLeft"].map((k) => [
                r.position[k].x,
                r.position[k].y,
            ]),
        }));
    console.log(JSON.stringify({ file, symbols, ms }));
}
