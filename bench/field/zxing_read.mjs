// Reads pictures with zxing-cpp, as the npm package zxing-wasm builds it, for
// the field benchmark (bench/field/run): one JSON line a picture, in the
// order given, with the data bytes of every Micro QR symbol found, in hex.
// The first line names the package's version and zxing-cpp's commit.
//
// usage: node zxing_read.mjs <folder holding node_modules/zxing-wasm> <picture>...
//
// The picture files go to readBarcodes as they are; the package decodes PNG,
// BMP and JPEG itself. The wasm binary is read from the installed package, so
// nothing is fetched. The options are the package's defaults, which are its
// most thorough (tryHarder, tryRotate, tryInvert, tryDownscale, the local
// average binarizer), with the formats narrowed to Micro QR and tryDenoise
// (a closing filter for 2D symbols, off by default) turned on: each only adds
// attempts, so this is the best the reader offers.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [cache, ...files] = process.argv.slice(2);
if (!cache) {
    process.stderr.write("usage: node zxing_read.mjs <cache folder> <picture>...\n");
    process.exit(2);
}
const root = join(cache, "node_modules", "zxing-wasm", "dist");
const zxing = await import(pathToFileURL(join(root, "es", "reader", "index.js")).href);
const wasm = readFileSync(join(root, "reader", "zxing_reader.wasm"));
zxing.prepareZXingModule({
    overrides: { wasmBinary: wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength) },
});

export const OPTIONS = {
    formats: ["MicroQRCode"],
    tryHarder: true,
    tryRotate: true,
    tryInvert: true,
    tryDownscale: true,
    tryDenoise: true,
};

console.log(JSON.stringify({ zxing_wasm: zxing.ZXING_WASM_VERSION, zxing_cpp: zxing.ZXING_CPP_COMMIT }));
for (const file of files) {
    const start = process.hrtime.bigint();
    let record;
    try {
        const results = await zxing.readBarcodes(new Uint8Array(readFileSync(file)), OPTIONS);
        record = {
            file,
            bytes: results.filter((r) => r.isValid).map((r) => Buffer.from(r.bytes).toString("hex")),
        };
    } catch (error) {
        record = { file, bytes: [], error: String(error) };
    }
    record.ms = Number(process.hrtime.bigint() - start) / 1e6;
    console.log(JSON.stringify(record));
}
