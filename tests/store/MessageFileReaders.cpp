/*
 * Runs outside programs (node scripts, Python with olefile, msgconvert, sha256sum) on message
 * files through the shell and hands back what they print, as JSON, text or raw bytes. The node
 * functions first check that the npm packages are installed, then send stderr to a scratch file so
 * that stdout holds just the result; a failure ends up in `error`. The olefile functions write a
 * short Python script into a scratch folder and pass it the paths as arguments. Each call has its
 * own scratch folder and shares no state with the others.
 */
#include "tests/store/MessageFileReaders.h"

#include <fstream>

#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick::testing {
namespace {

std::filesystem::path NodeFolder() {
    return std::filesystem::path(TARNWICK_SOURCE_DIR) / "tests" / "store" / "msgjs";
}

// Empty when the packages are there; else fills `view` with why not.
bool NodePackagesMissing(NodeReaderView& view) {
    const std::filesystem::path folder = NodeFolder();
    // This one folder stands for all the npm packages: the rtf-parser functions rely on the same
    // check.
    if (std::filesystem::exists(folder / "node_modules" / "@kenjiuno" / "msgreader")) {
        return false;
    }
    view.error = "the npm readers are not installed in " + folder.string() +
                 " (make deps installs them)";
    return true;
}

std::string Python() {
    // Debian's interpreter, which has python3-olefile, whatever `python3` is on the PATH.
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

}  // namespace

// On failure `tree` is null and `error` says why, so callers test `error` before they read `tree`.
NodeReaderView ReadWithMsgReader(const std::filesystem::path& msg) {
    NodeReaderView view;
    if (NodePackagesMissing(view))
        return view;
    TempDir scratch;
    const CommandOutput output = RunCommand("node " + Quote(NodeFolder() / "msg_dump.js") + " " +
                                            Quote(msg) + " 2>" + Quote(scratch / "err"));
    // With exceptions turned off, output that is not JSON gives a discarded value, which the next
    // test catches.
    view.tree = nlohmann::json::parse(output.text, nullptr, false);
    // Either sign is a failure: a script can print valid JSON and still exit non-zero, or exit
    // with 0 after broken output.
    if (output.status != 0 || view.tree.is_discarded()) {
        view.tree = nullptr;
        view.error = "msg_dump.js failed (exit " + std::to_string(output.status) +
                     "): " + ReadFileBytes(scratch / "err").substr(0, 2000);
    }
    return view;
}

// All paths go on one command line, so node starts once. A non-zero exit drops the results of the
// whole run, not just those of one file.
NodeReaderView ReadAllWithMsgReader(const std::vector<std::filesystem::path>& files) {
    NodeReaderView view;
    if (NodePackagesMissing(view))
        return view;
    TempDir scratch;
    std::string command = "node " + Quote(NodeFolder() / "msg_dump.js");
    for (const auto& f : files)
        command += " " + Quote(f);
    const CommandOutput output = RunCommand(command + " 2>" + Quote(scratch / "err"));
    view.tree = nlohmann::json::parse(output.text, nullptr, false);
    if (output.status != 0 || view.tree.is_discarded()) {
        view.tree = nullptr;
        view.error = "msg_dump.js failed (exit " + std::to_string(output.status) +
                     "): " + ReadFileBytes(scratch / "err").substr(0, 2000);
    }
    return view;
}

// Opening a file does not read its streams, so the script reads each one as well, to follow its
// sector chain. An exception is printed as text and so becomes a complaint like the others.
std::string OlefileComplaints(const std::filesystem::path& file) {
    // DEFECT_INCORRECT raises on anything olefile finds wrong, not only on what stops it.
    const std::string script =
        "import olefile,sys\n"
        "try:\n"
        "    o=olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
        "    for e in o.listdir(streams=True, storages=False): o.openstream(e).read()\n"
        "    print('\\n'.join(str(i) for i in o.parsing_issues))\n"
        "except Exception as e:\n"
        "    print('olefile:', repr(e))\n";
    TempDir scratch;
    const std::filesystem::path py = scratch.Write("check.py", script);
    // Stderr is merged in, so a Python traceback or a missing olefile is a complaint too and
    // cannot pass for a clean file.
    const CommandOutput output =
        RunCommand(Python() + " " + Quote(py) + " " + Quote(file) + " 2>&1");
    std::string text = output.text;
    // With no issues the script still prints a bare newline; trimming it gives the empty string
    // that means a clean file.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // The suffix keeps the result non-empty when a command fails without printing anything.
    if (output.status != 0)
        text += " (exit " + std::to_string(output.status) + ")";
    return text;
}

std::string OlefileStream(const std::filesystem::path& file, const std::string& stream) {
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "sys.stdout.buffer.write(o.openstream(sys.argv[2]).read())\n";
    TempDir scratch;
    const std::filesystem::path py = scratch.Write("read.py", script);
    // The single quotes keep the shell from touching the stream name, which therefore must not
    // hold a single quote itself. The script writes to the binary buffer, so no text encoding
    // changes the bytes.
    return RunCommand(Python() + " " + Quote(py) + " " + Quote(file) + " '" + stream + "'").text;
}

// The walk goes over `expected`, not over the compound file, so a stream with no expected file is
// not reported. The file expected/outer/s1 is compared with the stream "outer/s1"; a stream that
// is absent reads as None, which equals no bytes.
std::string OlefileMismatches(const std::filesystem::path& file,
                              const std::filesystem::path& expected) {
    const std::string script =
        "import olefile,sys,os\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "for root,dirs,files in os.walk(sys.argv[2]):\n"
        "    for f in files:\n"
        "        p=os.path.relpath(os.path.join(root,f),sys.argv[2])\n"
        "        want=open(os.path.join(root,f),'rb').read()\n"
        "        got=o.openstream(p).read() if o.exists(p) else None\n"
        "        if got!=want: print(p)\n";
    TempDir scratch;
    const std::filesystem::path py = scratch.Write("compare.py", script);
    const CommandOutput output = RunCommand(Python() + " " + Quote(py) + " " + Quote(file) + " " +
                                            Quote(expected) + " 2>&1");
    // The prefix makes a failed run differ from the empty string that means a full match.
    return output.status == 0 ? output.text : "olefile failed: " + output.text;
}

// Property entries are 16 bytes long with the tag in the first four, little-endian, after a header
// of 32 bytes at the top level and 8 in a recipient or attachment storage. A top-level stream of
// 64 bytes gives range(32, 49, 16), so entries at 32 and 48; the "-15" leaves out a cut-off entry
// at the end.
std::map<std::string, std::vector<std::uint32_t>> OlefilePropertyTags(
    const std::vector<std::filesystem::path>& files, const std::string& storagePrefix) {
    const std::string script =
        "import olefile,sys,struct,json\n"
        "prefix=sys.argv[1]\n"
        "out={}\n"
        "for f in sys.argv[2:]:\n"
        "    o=olefile.OleFileIO(f)\n"
        "    if not prefix:\n"
        "        d=o.openstream('__properties_version1.0').read()\n"
        "        out[f]=[struct.unpack_from('<I',d,i)[0] for i in range(32,len(d)-15,16)]\n"
        "        continue\n"
        "    tags=set(); seen=False\n"
        "    for e in o.listdir():\n"
        "        if len(e)==2 and e[0].startswith(prefix) and e[1]=='__properties_version1.0':\n"
        "            seen=True\n"
        "            d=o.openstream(e).read()\n"
        "            tags|={struct.unpack_from('<I',d,i)[0] for i in range(8,len(d)-15,16)}\n"
        "    if seen: out[f]=sorted(tags)\n"
        "print(json.dumps(out))\n";
    TempDir scratch;
    const std::filesystem::path py = scratch.Write("tags.py", script);
    // The quotes matter for an empty prefix as well: without them the shell would drop the
    // argument and the script would take the first path as the prefix.
    std::string command = Python() + " " + Quote(py) + " '" + storagePrefix + "'";
    for (const auto& f : files)
        command += " " + Quote(f);
    const nlohmann::json tree = nlohmann::json::parse(RunCommand(command).text, nullptr, false);
    std::map<std::string, std::vector<std::uint32_t>> tags;
    // The script prints once, after the last file, so if it fails on one file there is no JSON and
    // the map is empty for all of them.
    if (tree.is_object()) {
        for (const auto& [path, list] : tree.items()) {
            tags[path] = list.get<std::vector<std::uint32_t>>();
        }
    }
    return tags;
}

std::string MsgconvertEml(const std::filesystem::path& msg, int& status) {
    // Warnings are thrown away so that they cannot mix with the mail text on stdout; a failure
    // shows in `status`.
    const CommandOutput output =
        RunCommand("msgconvert --outfile - " + Quote(msg) + " 2>/dev/null");
    status = output.status;
    return output.text;
}

NodeReaderView ReadWithRtfParser(const std::filesystem::path& rtf) {
    NodeReaderView view;
    if (NodePackagesMissing(view))
        return view;
    TempDir scratch;
    const CommandOutput output = RunCommand("node " + Quote(NodeFolder() / "rtf_parse.js") + " " +
                                            Quote(rtf) + " 2>" + Quote(scratch / "err"));
    // The output is kept as one JSON string, not parsed, and it stays in `tree` even when `error`
    // is set.
    view.tree = output.text;
    if (output.status != 0) {
        view.error = "rtf-parser failed (exit " + std::to_string(output.status) +
                     "): " + ReadFileBytes(scratch / "err").substr(0, 2000);
    }
    return view;
}

NodeReaderView ReadAllWithRtfParser(const std::vector<std::filesystem::path>& files) {
    NodeReaderView view;
    if (NodePackagesMissing(view))
        return view;
    TempDir scratch;
    std::string command = "node " + Quote(NodeFolder() / "rtf_parse.js");
    for (const auto& f : files)
        command += " " + Quote(f);
    const CommandOutput output = RunCommand(command + " 2>" + Quote(scratch / "err"));
    // Unlike in ReadWithRtfParser, the output here is parsed as JSON, and a failure resets `tree`
    // to null.
    view.tree = nlohmann::json::parse(output.text, nullptr, false);
    if (output.status != 0 || view.tree.is_discarded()) {
        view.tree = nullptr;
        view.error = "rtf_parse.js failed (exit " + std::to_string(output.status) +
                     "): " + ReadFileBytes(scratch / "err").substr(0, 2000);
    }
    return view;
}

}  // namespace tarnwick::testing

namespace tarnwick::testing {
std::string Sha256Hex(const std::string& bytes) {
    TempDir scratch;
    const std::filesystem::path file = scratch.Write("bytes", bytes);
    // sha256sum prints the 64 hex digits first and the file name after them; the cut keeps the
    // digits.
    return RunCommand("sha256sum " + Quote(file)).text.substr(0, 64);
}
}  // namespace tarnwick::testing
