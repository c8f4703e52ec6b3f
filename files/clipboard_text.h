// The text the Copy command puts on the clipboard: the shown generation as '*' and '.'.
#pragma once

#include <string>

// "#P 0 0", the rule line while a search exists, then one line per row, CR LF line ends.
std::u16string clipboard_text(bool search_exists);
