// Steps the Fidonet-style drivers share on a letter's text once it is read: the point of the
// FMPT kludge, the sender's address from the origin line, and the body's encodings.
#pragma once

#include <functional>
#include <optional>
#include <set>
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

// The areas whose host carries UTF-8, so that replies written there are stored in it: a letter
// read there was labelled UTF-8 by its CHRS (or CHARSET) kludge, or, asked before any such
// letter was read, the area's first letter is. Never a scan of the area.
class Utf8Areas {
  public:
    // A letter of the global AREA was read labelled UTF-8.
    void add(int area) { areas_.insert(area); }
    // Whether the host takes UTF-8 in the global AREA. Unless a letter read there said so,
    // FIRST gives the text of the area's first letter (nothing when it has none), asked once
    // per area.
    bool takes(int area, const std::function<std::optional<std::string>()>& first);

  private:
    std::set<int> areas_;
    std::set<int> probed_;  // areas whose first letter was looked at
};

// Gives HEADER the encoding of its letter's TEXT (letterTextEncoding with the kludge byte 1;
// INTERNET for a letter of an Internet area). Quoted-printable stays as written: the viewer
// decodes it part by part. With SEEN, a letter outside an Internet area labelled UTF-8 adds
// its area there.
void setLetterTextEncoding(std::string_view text, LetterHeader& header, bool internet,
                           Utf8Areas* seen = nullptr);

// The kludge line (without its line end) a UTF-8 reply is labelled with.
inline constexpr std::string_view kChrsUtf8 = "\001CHRS: UTF-8 4";

// Whether the kludges of TEXT label it UTF-8.
bool labelledUtf8(std::string_view text);

// Labels the UTF-8 reply in TEXTFILE (its first LENGTH bytes) with the kludge line before its
// text, unless it is labelled UTF-8 already. The new length; LENGTH when the file is left as it
// was (also when it could not be rewritten).
int labelUtf8Reply(const std::string& textFile, int length);

// Gives the reply HEADER the UTF-8 encoding when its TEXT is labelled so.
void markUtf8Reply(std::string_view text, LetterHeader& header);

}  // namespace tessa
