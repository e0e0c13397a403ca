// The fixed texts composition writes around a letter: the reply subject, the appendix of
// signature, tagline and tear line, the forward frame and the header of a printed letter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/charset_conversion.h"

namespace tessa {

// The subject of a new letter: PRESET (may be empty), and for a reply or forward the answered
// letter's SUBJECT behind it, all within MAXLENGTH characters. A reply whose subject does not
// begin with "RE: " (any case) starts with "Re: " instead of the preset when that fits, unless
// OMITRE.
std::string composeSubject(std::string_view preset, std::string_view subject, bool isReply,
                           bool isForward, bool omitRe, int maxLength);

// Where a letter goes, for its appendix.
struct AppendixArea {
    bool internet = false;
    bool netmail = false;
    bool tearline = false;  // the format writes tear lines
};

// Whether a letter in AREA gets a tagline (and so the tagline box opens) when HASSIGNATURE says
// that a readable signature file is set.
bool wantsTagline(const AppendixArea& area, bool hasSignature);

// What is appended to an edited letter: in an Internet area the signature ("\n-- \n" and its
// bytes) or else the tagline as a signature; elsewhere outside netmail "\n... tagline\n"; then
// the tear line "--- VERSION" where the format writes one. Netmail gets nothing.
std::string letterAppendix(const AppendixArea& area, const std::optional<std::string>& signature,
                           const std::optional<std::string>& tagline, std::string_view version);

// Takes the tear line "--- VERSION" that the appendix wrote off the end of TEXT, so that the
// letter can be edited again without it; false (TEXT unchanged) when TEXT does not end so.
bool cutTearLine(std::string& text, std::string_view version);

// Takes the kludge lines (each beginning with byte 1) off the start of TEXT, such as the charset
// label a format stores before a reply's text, so that the letter is edited without them; the
// lines taken, each ending with a line feed, to go back in front of the edited text.
std::string cutLeadingKludges(std::string& text);

// ADDRESS behind a name: ", address" for a Fidonet address, " <address>" for an Internet one.
std::string addressSuffix(std::string_view address, bool internet);

// The lines in front of a forwarded letter.
struct ForwardFields {
    std::string area;  // description of the letter's area
    std::string date;
    std::string sender;  // with its address suffix in netmail areas
    std::string recipient;
    std::string subject;
};
std::string forwardStart(const ForwardFields& fields);
// The line that ends a forwarded letter.
inline constexpr const char* FORWARD_END = "\n * End of Forward\n";

// The characters of REPLACED and what stands for them, in order of first occurrence:
// "— → -, € → EUR" (UTF-8).
std::string replacementList(const std::vector<Replacement>& replaced);

// Adds MORE to ALL: a character already listed counts the new occurrences, a new one goes last.
void mergeReplacements(std::vector<Replacement>& all, const std::vector<Replacement>& more);

// The question asked before a letter with REPLACED characters is stored: the list, cut at a
// character to at most CELLS cells with "…" when it is longer.
std::string replacementQuestion(const std::vector<Replacement>& replaced, int cells);

// The header of a letter in a print or save file.
struct PrintFields {
    std::string system;  // SystemName
    std::string area;    // " (Reply)" appended in the reply area
    std::string date;
    std::string sender;
    std::string recipient;
    std::string subject;
    std::string status;  // "Pvt ..." or the attribute names; empty gives no Stat line
};
// The rule of '=', the labelled lines and the rule of '-'; SAVING puts a line feed first.
std::string printHeader(const PrintFields& fields, bool saving);

}  // namespace tessa
