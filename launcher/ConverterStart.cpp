/*
 * Turns the raw path bytes into a file name, refuses an empty or relative one, and launches the
 * rest as a detached process. Every refusal but the empty one quotes the path through ShowPath.
 * WhyNotStarted is asked only after a launch has failed.
 */
#include "launcher/ConverterStart.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace tarnwick::launcher {

namespace {

// Inspects the file after the failed start, so the answer is a likely cause. The folder test comes
// before the permission test because folders usually carry the execute bit too.
QString WhyNotStarted(const QString& program) {
    const QFileInfo info(program);
    if (!info.exists()) {
        return QStringLiteral("no such file");
    }
    if (info.isDir()) {
        return QStringLiteral("it is a folder");
    }
    if (!info.isExecutable()) {
        return QStringLiteral("it is not executable");
    }
    return QStringLiteral("it could not be started");
}

}  // namespace

QString ShowPath(const std::string& path) {
    std::string shown;
    for (const char c : path) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the < 0x20
        // test below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            // Byte 0x1b becomes \x1b: high half 1, low half b.
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        } else {
            shown += c;
        }
    }
    return QStringLiteral("\"") + QFile::decodeName(shown.c_str()) + QStringLiteral("\"");
}

bool StartConverter(const std::string& path, QString* reason) {
    if (path.empty()) {
        *reason = QStringLiteral("no program is named for this choice");
        return false;
    }
    const QString program = QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
    if (!QFileInfo(program).isAbsolute()) {
        *reason = ShowPath(path) + QStringLiteral(" is not a full path");
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    if (!process.startDetached()) {
        *reason = QStringLiteral("cannot start ") + ShowPath(path) + QStringLiteral(": ") +
                  WhyNotStarted(program);
        return false;
    }
    return true;
}

}  // namespace tarnwick::launcher
