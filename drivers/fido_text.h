// Steps the Fidonet-style drivers share on a letter's text once it is read: the point of the
// FMPT kludge, the sender's address from the origin line, and the body's encodings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessa {

class LetterHeader;
class MailManager;

// The point number of a "\1FMPT n" kludge line of TEXT, read as "%u" reads it; nothing when
// there is no such line or no number after it.
std::optional<unsigned> fmptPoint(std::string_view text);

// Sets the sender's address of HEADER from the Fidonet address of the origin line of TEXT
// (other text in its parentheses is left alone) and from POINT; HEADER is left unchanged
// when neither changes the address.
void correctSenderAddress(std::string_view text, std::optional<unsigned> point,
                          LetterHeader& header);

// Decodes TEXT in place (quoted-printable when the driver set of MGR, which may be null, takes
// it and TEXT is written so) and gives HEADER the text's encoding (letterTextEncoding with the
// kludge byte 1; INTERNET for a letter of an Internet area) and its console set.
void decodeLetterBody(std::string& text, MailManager* mgr, LetterHeader& header, bool internet);

}  // namespace tessa
