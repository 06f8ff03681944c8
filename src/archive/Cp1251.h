#pragma once
// Windows-1251, the code page of every text the meter stores and of every
// text file the program writes. Texts are kept as UTF-8 in memory (the
// windows need Unicode) and converted at the file boundary.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvik {

// The code point of one Windows-1251 byte. The one unassigned byte, 0x98,
// maps to U+0098 so that every byte survives a round trip.
char32_t Cp1251ToCodePoint(unsigned char byte);

// The Windows-1251 byte of a code point, or '?' when the code page has none.
char Cp1251FromCodePoint(char32_t codePoint);

// Whether the code page has a byte for the code point.
bool Cp1251Holds(char32_t codePoint);

// Windows-1251 bytes to UTF-8. Never fails.
std::string Cp1251ToUtf8(std::string_view cp1251);

// UTF-8 to Windows-1251 bytes. Characters the code page lacks, and bytes
// that are not valid UTF-8, become '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// Number of characters (code points) in a UTF-8 text; an invalid byte
// counts as one character.
std::size_t Utf8Length(std::string_view utf8);

// The number of UTF-16 code units of a UTF-8 text.
std::size_t Utf16Length(std::string_view utf8);
// The byte offset in a UTF-8 text of the character that starts at UTF-16
// column `column` (the text's size when the column is at or past its end).
std::size_t Utf8OffsetOfColumn(std::string_view utf8, std::size_t column);

// The code point of the UTF-8 character at byte `pos`, moving `pos` past
// it. A byte that starts no valid character gives U+FFFD and moves one byte.
char32_t NextUtf8CodePoint(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace orvik
