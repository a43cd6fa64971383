// Any bytes as a message body in HTML: the body filter and the HTML-to-RTF conversion must not
// crash, and what the filter keeps must hold no script element and no event handler. The same
// bytes as an .eml file must give a message file.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/html/HtmlTokens.h"
#include "store/html/HtmlWriter.h"
#include "store/import/EmlImport.h"
#include "store/msg/MsgWriter.h"
#include "store/rtf/RtfWriter.h"

namespace {

// Whether the filtered page still has something a browser would run: a script tag or an
// attribute whose name starts with "on", as the tokenizer reads the output again.
bool RunsSomething(const std::string& html) {
    for (const auto& token : tarnwick::store::html::Tokenize(html)) {
        if (token.kind != tarnwick::store::html::Token::StartTag)
            continue;
        if (token.text == "script" || token.text == "iframe" || token.text == "object")
            return true;
        for (const auto& a : token.attributes) {
            if (a.name.rfind("on", 0) == 0)
                return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick::store;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string filtered = html::FilterBody(bytes, {{"a@b", "x_Attachment/a b.png"}});
    if (RunsSomething(filtered))
        std::abort();
    (void)rtf::HtmlToRtf(bytes);
    const mapi::Message message = ImportMessage(bytes);
    if (msg::MsgFileBytes(message).size() < 512)
        std::abort();
    (void)rtf::RenderRtf(message);
    (void)html::RenderHtml(message, {});
    return 0;
}
