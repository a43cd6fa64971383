// Arbitrary bytes as a message's header block and as an X-Gmail-Labels value: the labels, the
// route and the folder names made from them. A folder name for the disk must be one plain
// component, whatever the label held.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "output/GmailLabels.h"

namespace {

void ExpectPlainComponent(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos ||
        name.size() > 200) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const LabelRoute fromHeaders = RouteOfMessage(input);
    const LabelRoute route = RouteOfLabels(ParseGmailLabels(input));
    for (const LabelRoute* each : {&fromHeaders, &route}) {
        for (const std::string& folder : each->folders) {
            if (folder.empty()) {
                std::abort();
            }
            ExpectPlainComponent(LabelFolderNameOnDisk(folder));
            if (LabelFolderNameInStore(folder).empty()) {
                std::abort();
            }
        }
    }
    ExpectPlainComponent(LabelFolderNameOnDisk(input));
    return 0;
}
