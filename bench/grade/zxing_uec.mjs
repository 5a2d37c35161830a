// The unused error correction zxing-cpp (npm zxing-wasm) reports for each
// picture, for bench/grade/uec_compare: one JSON line a picture, the "UEC"
// of its result's extra record (null when it read nothing).
//
// usage: node zxing_uec.mjs <folder holding node_modules/zxing-wasm> <picture>...

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [cache, ...files] = process.argv.slice(2);
if (!cache) {
    process.stderr.write("usage: node zxing_uec.mjs <cache folder> <picture>...\n");
    process.exit(2);
}
const root = join(cache, "node_modules", "zxing-wasm", "dist");
const zxing = await import(pathToFileURL(join(root, "es", "reader", "index.js")).href);
const wasm = readFileSync(join(root, "reader", "zxing_reader.wasm"));
zxing.prepareZXingModule({
    overrides: { wasmBinary: wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength) },
});
for (const file of files) {
    const results = await zxing.readBarcodes(new Uint8Array(readFileSync(file)), {
        formats: ["MicroQRCode"],
        tryHarder: true,
    });
    const valid = results.filter((r) => r.isValid);
    const extra = valid.length > 0 ? JSON.parse(valid[0].extra || "{}") : {};
    console.log(JSON.stringify({ file, uec: valid.length > 0 ? (extra.UEC ?? null) : null }));
}
