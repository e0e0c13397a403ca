// Steps the Fidonet-style drivers share on a letter's text once it is read: the point of the
// FMPT kludge, the sender's address from the origin line, and the body's encodings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessa {

class LetterHeader;

// The point number of a "\1FMPT n" kludge line of TEXT, read as "%u" reads it; nothing when
// there is no such line or no number after it.
std::optional<unsigned> fmptPoint(std::string_view text);

// Sets the sender's address of HEADER from the Fidonet address of the origin line of TEXT
// (other text in its parentheses is left alone) and from POINT; HEADER is left unchanged
// when neither changes the address.
void correctSenderAddress(std::string_view text, std::optional<unsigned> point,
                          LetterHeader& header);

// Gives HEADER the encoding of its letter's TEXT (letterTextEncoding with the kludge byte 1;
// INTERNET for a letter of an Internet area). Quoted-printable stays as written: the viewer
// decodes it part by part.
void setLetterTextEncoding(std::string_view text, LetterHeader& header, bool internet);

}  // namespace tessa
