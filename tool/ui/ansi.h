// Windows-1250 <-> Unicode at the window's edge. The tables, lang.cf and the core hold
// Windows-1250 bytes; Qt widgets hold Unicode. "ą" is the byte 0xB9 in a table and U+0105 on screen.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tmx::ui {

QString fromAnsi(std::string_view bytes);
// Characters Windows-1250 cannot hold become '?', so a stored text never grows or shifts.
std::string toAnsi(const QString& text);

}  // namespace tmx::ui
