// MSG, RTF and HTML export of the generated 1 GB MBOX (about 120,000 messages), each timed
// beside the EML export of the same mailbox in the same run. Goal: each at most 2 times the
// EML export. The scan runs first and is not part of the figures; imports run on the
// importer's worker threads. Everything written is removed at the end.

#include <iostream>

#include "bench/support/BenchSupport.h"
#include "bench/support/HeadlessHost.h"
#include "core/ScanJob.h"
#include "output/EmlWriter.h"
#include "output/MessageFileWriter.h"

int main() {
    using namespace tarnwick;
    namespace fs = std::filesystem;
    const fs::path mbox = bench::GeneratedMbox();
    const fs::path work = bench::BenchDataFolder() / "message-file-bench";
    fs::remove_all(work);
    fs::create_directories(work / "temp");

    ConverterState state;
    bench::HeadlessHost host(state);
    bench::ScanAsOpened(state, host, {mbox}, work / "temp");
    bench::WarmFileCache(mbox);

    SaveOptions options;
    fs::create_directories(work / "eml");
    options.destinationFolder = (work / "eml").string() + "/";
    EmlSaveSummary eml;
    const double emlSeconds = bench::TimeSeconds([&] {
        state.JobRunning = 1;
        eml = SaveAsEml(state, host, options);
        state.JobRunning = 0;
    });
    fs::remove_all(work / "eml");
    std::cout << "EML: messages saved: " << eml.messagesSaved << "\n";

    int status = eml.messagesNotSaved == 0 ? 0 : 1;
    for (const SaveKind kind : {SaveKind::Msg, SaveKind::Rtf, SaveKind::Html}) {
        const std::string name = MessageFileExtension(kind).substr(1);
        fs::create_directories(work / name);
        options.kind = kind;
        options.destinationFolder = (work / name).string() + "/";
        MessageFileSaveSummary summary;
        const double seconds = bench::TimeSeconds([&] {
            state.JobRunning = 1;
            summary = SaveAsMessageFiles(state, host, options);
            state.JobRunning = 0;
        });
        fs::remove_all(work / name);
        std::cout << name << ": messages saved: " << summary.messagesSaved
                  << ", not saved: " << summary.messagesNotSaved
                  << ", attachments saved: " << summary.attachmentsSaved << "\n";
        bench::PrintComparison(
            name + " export (" + std::to_string(fs::file_size(mbox) >> 20) + " MiB)", seconds,
            "EML export", emlSeconds, 2.0);
        if (!summary.Complete())
            status = 1;
    }
    std::cout << "peak resident memory: " << bench::PeakResidentMiB() << " MiB\n";
    fs::remove_all(work);
    return status;
}
