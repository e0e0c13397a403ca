// Readers of the text files of a SOUP packet: AREAS, COMMANDS and LIST, and the line splitting
// they share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::soup {

// ASCII comparisons ignoring letter case, for protocol words and Usenet names.
bool equalNoCase(std::string_view a, std::string_view b);
bool startsNoCase(std::string_view text, std::string_view prefix);

// The lines of a text file as a 256-byte line reader sees them: each line cut to LIMIT
// characters (the rest of a longer line is skipped), its line end and one carriage return in
// front of it removed. A Ctrl-Z as the last byte of the file ends the file.
class TextLines {
  public:
    TextLines(std::string_view bytes, std::size_t limit);
    // The next line and the offset of its first byte; false at the end.
    bool next(std::string_view& line, std::size_t& offset);

  private:
    std::string_view bytes_;
    std::size_t limit_;
    std::size_t pos_ = 0;
};

// TEXT split at TAB characters, runs of TABs counting as one separator (an empty field arises
// only from a TAB at the start).
std::vector<std::string_view> tabFields(std::string_view text);

// One usable line of AREAS.
struct AreasLine {
    std::string prefix;    // base name of the message file
    std::string name;      // newsgroup or mailbox name
    char messageType = 0;  // first character of the encoding
    char indexType = 0;    // second character of the encoding
    bool isMail = false;
    std::size_t offset = 0;  // of the line in AREAS
};

// The usable lines of AREAS, in file order. A line with fewer than three fields or an encoding
// of fewer than two characters is skipped; fields after the third are ignored. The third
// encoding character 'm' or 'n' says mail or news; otherwise types 'm', 'M' and 'b' are mail.
std::vector<AreasLine> parseAreas(std::string_view bytes);

// What COMMANDS says: whether the host takes subscription commands, and its host name.
struct CommandsInfo {
    bool offlineConfig = true;  // also without a "supported" line
    std::optional<std::string> hostname;
};

// Reads COMMANDS: the last "supported " line (ignoring case) decides offline configuration by
// holding both the words "subscribe" and "unsubscribe"; "hostname " gives the host name.
CommandsInfo parseCommands(std::string_view bytes);

// One command of a COMMANDS file in a reply packet: the first blank-separated word and the text
// after it up to a TAB. Lines without a name give nothing.
struct SubscriptionCommand {
    std::string command;
    std::string name;
};
std::vector<SubscriptionCommand> parseSubscriptionCommands(std::string_view bytes);

// The group names of LIST: the first TAB-separated field of every line, empty ones left out.
std::vector<std::string> parseList(std::string_view bytes);

}  // namespace tessa::soup
