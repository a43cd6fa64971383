// Parses an .rtf file with the `rtf-parser` package and prints its text (all spans of all
// paragraphs, one paragraph per line). Exit status 1 and the reason on stderr when it fails.
// Usage: node rtf_parse.js FILE.rtf
"use strict";
const fs = require("fs");
const parse = require("rtf-parser");

parse.string(fs.readFileSync(process.argv[2], "latin1"), (error, doc) => {
    if (error) {
        process.stderr.write(String(error) + "\n");
        process.exit(1);
    }
    const lines = doc.content.map((p) =>
        (p.content ? p.content.map((span) => span.value).join("") : p.value ?? "")
    );
    process.stdout.write(lines.join("\n"));
});
