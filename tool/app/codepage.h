// Windows-1250 <-> UTF-8 at the tool's edges (terminal, files shown to a person). Tables,
// lang.cf, err.log and exchange files hold Windows-1250 bytes; nothing else converts.
#pragma once

#include <string>
#include <string_view>

namespace tmx {

// Bytes that Windows-1250 leaves undefined become U+FFFD.
std::string Cp1250ToUtf8(std::string_view text);
// Characters Windows-1250 cannot hold (and invalid UTF-8) become '?'; *lossy tells whether any
// did.
std::string Utf8ToCp1250(std::string_view text, bool* lossy = nullptr);

}  // namespace tmx
