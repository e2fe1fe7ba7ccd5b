// Descriptions in exchanged dBase files are in DOS code page 852; the working tables hold
// Windows-1250. ConvertCodePage maps between the two through one 128-entry table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tmx {

enum class CodePageDirection { ToDos, ToWindows };

// Entry k pairs the DOS byte 0x80 + k with a Windows byte: the Windows-1250 code of the same
// character, except that DOS 0xFA (dot above) pairs with 0xB7 (middle dot), and DOS 0xCF and the
// 29 DOS characters Windows-1250 lacks (box drawing, shading) pair with 0.
extern const std::array<uint8_t, 128> kDosToWindows;

// Byte by byte: towards DOS a byte equal to an entry's Windows byte becomes that entry's DOS
// byte (first entry in table order wins); towards Windows a DOS byte 0x80.. becomes its
// Windows byte, 0 included. Bytes below 0x80 and bytes without a partner are copied unchanged.
std::string ConvertCodePage(std::string_view text, CodePageDirection direction);

}  // namespace tmx
