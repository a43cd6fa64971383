// Reads a .msg file with @kenjiuno/msgreader and prints what it found as JSON, embedded
// messages included; the compound file is also opened with the `cfb` package, whose entry
// list is printed beside it. Usage: node msg_dump.js FILE.msg, or with several files an object
// of those views by file name.
"use strict";
const fs = require("fs");
const crypto = require("crypto");
const CFB = require("cfb");
const MsgReader = require("@kenjiuno/msgreader").default;

function sha256(bytes) {
    return crypto.createHash("sha256").update(Buffer.from(bytes)).digest("hex");
}

function messageView(reader, fields) {
    const view = {
        subject: fields.subject ?? null,
        senderName: fields.senderName ?? null,
        senderEmail: fields.senderSmtpAddress ?? fields.senderEmail ?? null,
        clientSubmitTime: fields.clientSubmitTime ?? null,
        messageDeliveryTime: fields.messageDeliveryTime ?? null,
        messageId: fields.messageId ?? null,
        headers: fields.headers ?? null,
        body: fields.body ?? null,
        html: fields.html ? Buffer.from(fields.html).toString("utf8") : null,
        recipients: (fields.recipients ?? []).map((r) => ({
            name: r.name ?? null,
            email: r.smtpAddress ?? r.email ?? null,
            type: r.recipType ?? null,
        })),
        attachments: [],
    };
    for (const a of fields.attachments ?? []) {
        const entry = {
            fileName: a.fileName ?? a.name ?? null,
            mime: a.attachMimeTag ?? null,
            contentId: a.pidContentId ?? null,
            embedded: a.innerMsgContent === true,
        };
        if (a.innerMsgContent) {
            entry.message = messageView(reader, a.innerMsgContentFields ?? {});
        } else {
            const data = reader.getAttachment(a);
            entry.length = data.content.length;
            entry.sha256 = sha256(data.content);
        }
        view.attachments.push(entry);
    }
    return view;
}

function dump(file) {
    const bytes = fs.readFileSync(file);
    const out = {};
    try {
        const container = CFB.read(bytes, { type: "buffer" });
        out.cfbEntries = container.FullPaths;
    } catch (e) {
        out.cfbError = String(e);
    }
    try {
        const reader = new MsgReader(bytes);
        const fields = reader.getFileData();
        if (fields.error) {
            out.error = fields.error;
        } else {
            out.message = messageView(reader, fields);
        }
    } catch (e) {
        out.error = String(e.stack || e);
    }
    return out;
}

const files = process.argv.slice(2);
if (files.length === 1) {
    process.stdout.write(JSON.stringify(dump(files[0])));
} else {
    const all = {};
    for (const file of files) all[file] = dump(file);
    process.stdout.write(JSON.stringify(all));
}
