// Parses .rtf files with the `rtf-parser` package. With one file: prints its text (all spans
// of all paragraphs, one paragraph per line), or exits 1 with the reason on stderr. With
// several: prints an object of {"text"} or {"error"} by file name.
// Usage: node rtf_parse.js FILE.rtf...
"use strict";
const fs = require("fs");
const parse = require("rtf-parser");

function read(file) {
    return new Promise((resolve) => {
        parse.string(fs.readFileSync(file, "latin1"), (error, doc) => {
            if (error) {
                resolve({ error: String(error) });
                return;
            }
            const lines = doc.content.map((p) =>
                p.content ? p.content.map((span) => span.value).join("") : p.value ?? ""
            );
            resolve({ text: lines.join("\n") });
        });
    });
}

(async () => {
    const files = process.argv.slice(2);
    if (files.length === 1) {
        const result = await read(files[0]);
        if (result.error !== undefined) {
            process.stderr.write(result.error + "\n");
            process.exit(1);
        }
        process.stdout.write(result.text);
        return;
    }
    const all = {};
    for (const file of files) all[file] = await read(file);
    process.stdout.write(JSON.stringify(all));
})();
