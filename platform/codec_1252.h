#pragma once
// Windows-1252, the 8-bit code page trade files and old documents are in.
// Fixed, never the process locale: a file must read the same everywhere.
#include <string>
#include <string_view>

namespace keq {

// 8-bit bytes -> UTF-8. The five undefined bytes (81, 8D, 8F, 90, 9D) map to
// the C1 controls of the same value, as Windows does.
std::string DecodeWindows1252(std::string_view bytes);
// UTF-8 -> 8-bit bytes; a character the code page lacks becomes '?'.
// Malformed UTF-8 sequences also become '?'.
std::string EncodeWindows1252(std::string_view utf8);

// UTF-8 <-> UTF-16 helpers used at the archive and clipboard boundaries.
// Malformed UTF-8 (overlong forms, encoded surrogates, truncated sequences)
// and unpaired UTF-16 surrogates become U+FFFD, one per broken sequence.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace keq
