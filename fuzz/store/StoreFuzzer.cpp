// Any bytes as an .eml file: the import must not crash, and the PST written from the message
// must pass the structural checker.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/import/EmlImport.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick::store;
    const mapi::Message message =
        ImportMessage(std::string_view(reinterpret_cast<const char*>(data), size));
    pst::MemorySink sink;
    pst::PstWriter writer(sink);
    writer.AddMessage(writer.CreateFolder(writer.TopOfPersonalFolders(), "Fuzz"), message);
    writer.Finish();
    if (!pst::CheckPst(sink.Bytes()).empty())
        std::abort();
    return 0;
}
