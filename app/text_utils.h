// Small text utilities shared by the drivers and the interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessa {

// Every byte below 0x20 of TEXT becomes a blank, then trailing blanks are removed.
void cleanText(std::string& text);

// Cuts TEXT (one line as read from a file) at its last line feed and removes a carriage return
// in front of it.
void cutLineEnd(std::string& text);

// ASCII letters a to z become A to Z; other bytes stay.
void upperCase(std::string& text);

// SUBJECT behind all leading "RE: " prefixes (compared ignoring case).
std::string_view skipRe(std::string_view subject);

// TEXT behind its first blank; the whole TEXT when it has none.
std::string_view afterBlank(std::string_view text);

// For names shorter than 128 characters: with FIRST the part of NAME before the first
// SEPARATOR (all of it when there is none), else the part after it (empty when there is none).
// Longer names: with FIRST the whole name, else an empty text.
std::string splitName(std::string_view name, char separator, bool first);

// Appends CH to TEXT when TEXT is shorter than LIMIT; returns whether it did.
bool appendChar(std::string& text, std::size_t limit, char ch);

// Splits a text into tokens at a separator, one call at a time.
class Tokenizer {
  public:
    Tokenizer(std::string_view text, char separator) : rest_(text), separator_(separator) {}
    // The next token: the text up to the next separator. At the end an empty token, so callers
    // stop on an empty token.
    std::string_view next();

  private:
    std::string_view rest_;
    char separator_;
    bool done_ = false;
};

// Splits LINE: leading blanks and tabs are skipped; the key runs to SEPARATOR, a blank or a
// tab; the blanks, tabs and separators after it are skipped; the value is the rest, cleaned as
// by cleanText.
std::pair<std::string, std::string> splitKeyValue(std::string_view line, char separator);

// Reads the next word of SOURCE from POS: blanks are skipped; a word beginning with a double
// quote runs to the closing double quote (\" stands for a double quote in it), any other to the
// next blank. Stores the word and returns the position behind it; nothing when the word is
// empty and was not quoted.
std::optional<std::size_t> readQuotedWord(std::string_view source, std::size_t pos,
                                          std::string& word);

}  // namespace tessa
