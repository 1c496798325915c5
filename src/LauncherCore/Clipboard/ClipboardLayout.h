#pragma once

#include <QString>

#include <cstdint>
#include <utility>

// How the clipboard history lays out its texts in the file: what a row keeps of its text, what
// the word indexes hold, and what a listing carries.
namespace ClipboardLayout {

// How much of a row's text listings and searches read. The whole of a longer text is read only
// to paste or show it; its words of three or more characters are found through a word index of
// the whole text, shorter words and words with LIKE's wildcards in this start only.
inline constexpr int searchedTextCharacters = 65536;
// The whole-text word index holds a long text in parts of this many characters, each reaching
// indexPartOverlap characters into the next, so a word of up to that length is found across a
// part's end. One part is one short write.
inline constexpr int indexPartCharacters = 262144;
inline constexpr int indexPartOverlap = 1024;
// A part's row in the index is its text's id shifted left by this many bits, plus the part's number.
inline constexpr int indexPartBits = 10;
// How much of a row's text the word index holds; longer rows are always searched by reading them.
inline constexpr int searchIndexedCharacters = 4096;
// How much of each row's text a listing carries.
inline constexpr int listingTextCharacters = 4096;

// The start of a text: at most `keep` characters (as the engine counts them, whole code points),
// and whether anything was cut.
std::pair<QString, bool> leadingCharacters(QString text, qsizetype keep);

} // namespace ClipboardLayout
