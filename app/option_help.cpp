// What each option of tessa.rc does, and the text of a new options file.
#include "app/option_help.h"

#include <array>
#include <utility>

namespace tessa {
namespace {

// One line for each option from home to the last boolean; colours are described by name.
constexpr std::pair<Opt, const char*> kHelp[] = {
    {Opt::home, "Base of the data directory."},
    {Opt::tessa, "The data directory; it and the four below are made (mode 0700) when missing."},
    {Opt::packet, "Incoming packets."},
    {Opt::reply, "Reply packets made for upload."},
    {Opt::save, "Where saved letters go."},
    {Opt::inf, "Reply information and area marks."},
    {Opt::work, "Where each run makes its work directory; empty: $TEMP, else $TMP, else /tmp."},
    {Opt::HudsonMsgBase, "Directory of a Hudson message base for the service list."},
    {Opt::BBBSMsgBase, "Directory of a BBBS message base for the service list."},
    {Opt::addressbook, "The address book."},
    {Opt::taglines, "The taglines; made with one tagline when missing."},
    {Opt::signature, "A signature file added to new letters."},
    {Opt::statistics, "Packet statistics."},
    {Opt::UnixMail, "A Unix mailbox for the service list."},
    {Opt::AreasHMB, "Area names of the Hudson message base."},
    {Opt::arjUncompress, "Unpacks an arj packet into the current directory."},
    {Opt::zipUncompress, "Unpacks a zip packet into the current directory."},
    {Opt::lhaUncompress, "Unpacks an lha packet into the current directory."},
    {Opt::unknownUncompress, "Unpacks a packet of any other archive type."},
    {Opt::arjCompress, "Packs a reply packet with arj."},
    {Opt::zipCompress, "Packs a reply packet with zip."},
    {Opt::lhaCompress, "Packs a reply packet with lha."},
    {Opt::unknownCompress, "Packs a reply packet of any other archive type."},
    {Opt::editor, "The editor for letters; default $VISUAL, else $EDITOR, else vi."},
    {Opt::print, "Command that prints a letter file."},
    {Opt::userpgm, "A program to start with Alt-P."},
    {Opt::UserName, "Your name for the Internet formats."},
    {Opt::EmailAddress, "Your address: address, address (name) or name <address>."},
    {Opt::QuoteHeaderFido, "Line above a quote in Fidonet areas (@O from, @R to, @N new line)."},
    {Opt::QuoteHeaderInternet, "Line above a quote in Internet areas (@D date, @O from)."},
    {Opt::ToAll, "Default recipient of a new letter."},
    {Opt::UpperLower, "Pairs of upper- and lower-case letters beyond ASCII."},
    {Opt::Origin, "Origin line of Fidonet letters, at most 40 characters."},
    {Opt::Organization, "Organization header line, at most 64 characters."},
    {Opt::IsPersonal, "Text that marks personal letters in SOUP packets."},
    {Opt::ConsoleCharset, "IBMPC or LATIN-1; unset: from the terminal's locale."},
    {Opt::StartupService, "FILE, PACKET or REPLY: the service list entry selected at start."},
    {Opt::SortPacketsBy, "NAME or DATE: order of the packet list."},
    {Opt::SortLettersBy, "SUBJECT, NUMBER, LAST NAME, DATE or THREAD: order of the letter list."},
    {Opt::SortNetmailBy,
     "SUBJECT, NUMBER, LAST NAME, DATE or THREAD: order of netmail letter lists."},
    {Opt::SortSystemsBy, "NAME or DATE: order of the reply manager's systems."},
    {Opt::QuoteOMeter,
     "Quoted share of a reply in percent above which you are asked to edit again."},
    {Opt::ClockMode, "TIME, ELAPSED or OFF: the clock of the letter header."},
    {Opt::MIMEBody, "QUOTED-PRINTABLE or 8BIT: how Internet letters carry 8-bit text."},
    {Opt::OverlongReplyLines, "QUOTE, FOLD or PERMIT: what happens to overlong reply lines."},
    {Opt::DateFormat, "LOCALE or ISO: dates of the letter list in your short form or as ISO 8601."},
    {Opt::SuppressAreaListInfo, "Yes hides the info box of the area list."},
    {Opt::LongAreaList, "Yes starts the area list with every area, not only the unread ones."},
    {Opt::SaveLastreadPointers, "Yes saves what was read on leaving without asking."},
    {Opt::LongLetterList, "Yes starts the letter list with every letter, not only unread."},
    {Opt::FullsizeLetterList, "Yes gives the letter list the whole screen."},
    {Opt::SmartScrollLetterList, "Yes scrolls the letter list by half pages."},
    {Opt::SkipLetterList, "Yes opens the first unread letter of an area directly."},
    {Opt::SuppressLineCounter, "Yes hides the line counter of the letter viewer."},
    {Opt::EnableSigdashes, "Accepted; has no effect."},
    {Opt::DisplayKludgelines, "Yes shows the kludge lines of letters."},
    {Opt::BeepOnPersonalMail, "Yes beeps when a letter to you is shown."},
    {Opt::SkipTaglineBox, "Yes writes letters without asking for a tagline."},
    {Opt::StripRe, "Yes removes \"Re: \" from the subjects of received letters."},
    {Opt::OmitReplyRe, "Yes adds no \"Re: \" to the subject of a reply."},
    {Opt::ArrowNoQuote, "Yes does not take a line with \"->\" for a quote."},
    {Opt::Pos1Input, "Yes starts input lines with the cursor at the first position."},
    {Opt::StripSoftCR, "Yes removes soft carriage returns from QWK letters."},
    {Opt::DrawSortMark, "Yes marks the sort column of lists."},
    {Opt::PersonalArea, "Yes adds an area of the letters to you."},
    {Opt::LetterMaxScroll, "Yes lets a letter scroll until its last line is at the top."},
    {Opt::Transparency, "Yes draws the desktop without its shade pattern."},
    {Opt::OmitSystem, "Yes leaves the platform out of the version in tear lines."},
    {Opt::SaveReplies, "Yes saves changed replies on leaving without asking."},
    {Opt::OmitDemoService, "Yes leaves the demo out of the service list."},
    {Opt::DrawReplyMark, "Yes marks systems that have a reply packet with \"~\"."},
    {Opt::CallReplyMgr, "Yes opens the reply manager when there are no packets."},
    {Opt::OmitBulletins, "Yes does not show the bulletins when a packet opens."},
    {Opt::SortAddressbook, "Yes sorts the address book by last name."},
    {Opt::ClearFilter, "Yes drops a filter that leaves nothing to show."},
    {Opt::BBBSUser1, "Yes reads the BBBS last-read pointers of user 1, not 0."},
    {Opt::IgnoreNDX, "Yes reads QWK packets without their index files."},
    {Opt::OmitEmptyQuotes, "Yes leaves empty lines of a quote without the quote mark."},
    {Opt::SaveAreaMarks, "Yes saves area marks on leaving without asking."},
    {Opt::OmitAreaMarkInfo, "Yes does not tell about marked areas that are not listed."},
};
// Stops the build when an option between home and the first colour is added without its help line,
// or the other way round. It compares counts only: a row listed twice in place of another would
// pass, and the option left out would get an empty help text.
static_assert(std::size(kHelp) == static_cast<std::size_t>(static_cast<int>(FIRST_COLOUR_OPTION) -
                                                           static_cast<int>(Opt::home)));

// The built-in colours in option order, MainBorder first.
constexpr const char* kColourDefaults[] = {
    "BLUE,BLACK,BOLD",    "WHITE,BLACK,NORMAL",   "MAGENTA,BLACK,NORMAL", "BLUE,BLACK,BOLD",
    "YELLOW,BLACK,BOLD",  "CYAN,BLACK,BOLD",      "WHITE,BLUE,BOLD",      "YELLOW,BLUE,BOLD",
    "YELLOW,BLACK,BOLD",  "WHITE,BLACK,BOLD",     "CYAN,BLUE,BOLD",       "GREEN,BLUE,BOLD",
    "WHITE,BLUE,BOLD",    "YELLOW,BLUE,BOLD",     "GREEN,BLUE,BOLD",      "CYAN,BLUE,BOLD",
    "YELLOW,BLUE,BOLD",   "GREEN,BLUE,BOLD",      "CYAN,BLUE,BOLD",       "MAGENTA,BLUE,BOLD",
    "BLUE,BLACK,BOLD",    "WHITE,BLACK,BOLD",     "GREEN,BLACK,BOLD",     "CYAN,BLACK,BOLD",
    "BLUE,BLACK,NORMAL",  "MAGENTA,BLACK,NORMAL", "YELLOW,BLACK,BOLD",    "WHITE,BLACK,BOLD",
    "CYAN,BLUE,BOLD",     "GREEN,BLUE,BOLD",      "WHITE,BLUE,BOLD",      "CYAN,BLUE,BOLD",
    "YELLOW,BLUE,BOLD",   "WHITE,BLUE,BOLD",      "GREEN,BLUE,BOLD",      "RED,BLUE,BOLD",
    "CYAN,BLUE,BOLD",     "YELLOW,BLUE,BOLD",     "WHITE,BLUE,BOLD",      "WHITE,BLUE,NORMAL",
    "YELLOW,BLUE,BOLD",   "WHITE,BLUE,BOLD",      "YELLOW,BLUE,BOLD",     "GREEN,BLUE,BOLD",
    "CYAN,BLUE,BOLD",     "WHITE,BLUE,NORMAL",    "YELLOW,BLUE,BOLD",     "MAGENTA,BLUE,BOLD",
    "BLUE,CYAN,NORMAL",   "WHITE,CYAN,BOLD",      "GREEN,CYAN,BOLD",      "WHITE,CYAN,BOLD",
    "BLUE,CYAN,NORMAL",   "BLUE,CYAN,NORMAL",     "BLACK,CYAN,NORMAL",    "GREEN,CYAN,BOLD",
    "WHITE,CYAN,NORMAL",  "YELLOW,CYAN,BOLD",     "WHITE,BLACK,NORMAL",   "YELLOW,BLACK,NORMAL",
    "CYAN,BLACK,NORMAL",  "CYAN,BLACK,NORMAL",    "BLUE,BLACK,BOLD",      "GREEN,BLACK,BOLD",
    "BLACK,BLACK,BOLD",   "YELLOW,MAGENTA,BOLD",  "BLACK,CYAN,NORMAL",    "WHITE,BLACK,NORMAL",
    "YELLOW,BLUE,BOLD",   "WHITE,BLUE,BOLD",      "CYAN,BLUE,BOLD",       "BLACK,CYAN,NORMAL",
    "BLACK,WHITE,NORMAL", "YELLOW,BLUE,BOLD",     "WHITE,BLUE,BOLD",      "BLACK,CYAN,NORMAL",
    "YELLOW,YELLOW,BOLD", "WHITE,YELLOW,BOLD",    "BLACK,WHITE,NORMAL",   "RED,BLACK,NORMAL",
    "WHITE,BLACK,BOLD",   "GREEN,BLACK,BOLD",     "BLUE,BLACK,BOLD",      "BLACK,CYAN,NORMAL",
    "YELLOW,BLACK,BOLD",  "WHITE,BLACK,BOLD",     "RED,BLACK,NORMAL",     "WHITE,BLACK,BOLD",
    "BLUE,BLACK,BOLD",    "BLACK,CYAN,NORMAL",    "YELLOW,BLACK,BOLD",    "WHITE,BLACK,BOLD",
    "WHITE,RED,BOLD",     "YELLOW,RED,BOLD",      "CYAN,BLUE,BOLD",       "CYAN,BLUE,BOLD",
    "WHITE,RED,BOLD",     "BLACK,BLACK,BOLD",
};
// The colour table has no option names, so position alone ties a colour to its option. A new
// colour option needs its text at the same place in the table as in Opt; this check notices a
// missing text but not two that are swapped.
static_assert(std::size(kColourDefaults) ==
              static_cast<std::size_t>(OPTION_COUNT - static_cast<int>(FIRST_COLOUR_OPTION)));

// The range checks, the colour table and the section loop below all calculate with this number, so
// the order of the enumerators in Opt carries meaning and cannot be changed freely.
int index(Opt id) {
    return static_cast<int>(id);
}

// Takes everything from FIRST_COLOUR_OPTION up to, but not including, OPTION_COUNT for a colour.
// An option of another kind added at the end of Opt would be given a colour text.
bool isColour(Opt id) {
    return index(id) >= index(FIRST_COLOUR_OPTION) && index(id) < OPTION_COUNT;
}

// The booleans are expected in one block from SuppressAreaListInfo up to the first colour. An
// option put into that block is written to a new file with the value "No" when it has no default.
bool isBoolean(Opt id) {
    return index(id) >= index(Opt::SuppressAreaListInfo) && index(id) < index(FIRST_COLOUR_OPTION);
}

// "LetterHeaderFlagsHigh" as "letter header flags high": the colour names are built from the
// part of the screen and its element.
std::string spacedWords(std::string_view name) {
    // Each capital opens a word of its own, which suits names in mixed case such as "MainBorder",
    // giving "main border". A run of capitals would fall apart: "MIMEBody" would give "m i m e
    // body". That is why only colour names are passed here.
    std::string words;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool upper = c >= 'A' && c <= 'Z';
        // The check of i keeps a blank from being put before the first word.
        if (upper && i > 0) words += ' ';
        // In ASCII a small letter lies 32 above its capital, so 'M' (77) becomes 'm' (109).
        words += upper ? static_cast<char>(c + 32) : c;
    }
    return words;
}

}  // namespace

// Searches the table by option, so the order of its rows does not matter here. Colours and options
// without a row give an empty text. The view points to a string literal and stays valid for the
// whole run.
std::string_view optionHelp(Opt id) {
    if (isColour(id)) return "";
    for (const auto& [option, help] : kHelp)
        if (option == id) return help;
    return "";
}

// The range check has to come first: for an option before the colours the difference below would
// be negative, and the access would fall outside the table.
std::string_view colourDefaultText(Opt id) {
    if (!isColour(id)) return "";
    // The first colour option gives 0 and so "BLUE,BLACK,BOLD"; the one after it gives 1 and
    // "WHITE,BLACK,NORMAL".
    return kColourDefaults[index(id) - index(FIRST_COLOUR_OPTION)];
}

// Builds the whole file in memory from DEFAULTS and the tables above; writing it is left to the
// caller. Each option takes two lines, its description and its commented-out setting. As every
// setting starts with '#' and every heading with '[', parseOptionLine takes all lines for
// comments, and an unedited file changes no option.
std::string newOptionsFileText(const Options& defaults) {
    std::string text =
        "# This is the Tessaron configuration file.\n"
        "#\n"
        "# The format of an option is name: value.\n"
        "#\n"
        "# Spaces, tabs and blank lines will be ignored.\n"
        "# Lines beginning with # or [ are comments.\n"
        "#\n"
        "# Every option is listed with its default value, commented out. To change\n"
        "# one, remove the '#' in front of its name and edit the value. See tessa.rc(5).\n";
    // The sections decide what is listed and in which order: an option outside all their ranges
    // does not appear in the file, and one in two ranges would appear twice.
    for (const OptionSection& section : optionSections()) {
        // The line break in front leaves an empty line between a section and what precedes it. The
        // '[' must be the first character of its line, since parseOptionLine looks for it only
        // there.
        text += "\n[";
        text += section.name;
        text += "]\n";
        // Both ends belong to the section, hence <=. All numbers between first and last are taken
        // for options, so a section must be one unbroken stretch of Opt.
        for (int i = index(section.first); i <= index(section.last); ++i) {
            Opt id = static_cast<Opt>(i);
            text += "# ";
            // Colours have no row in the help table, so their description is made from the name:
            // "MainBorder" gives "Colour of the main border."
            if (isColour(id)) {
                text += "Colour of the " + spacedWords(optionName(id)) + ".";
            } else {
                text += optionHelp(id);
            }
            // No blank follows this '#', unlike the one before the description. It sets the two
            // kinds of line apart, and removing the '#' leaves the name in the first column.
            text += "\n#";
            text += optionName(id);
            text += ':';
            // Only a view, which may point into the storage of DEFAULTS; it is copied into the
            // text before the next option is looked at.
            std::string_view value;
            // A value held by DEFAULTS goes before the built-in ones. The test is for a null
            // pointer, so a default that is set but empty also counts and does not fall back to a
            // colour or "No". A boolean without a default, such as SuppressLineCounter, is written
            // as "No"; other options without one get no value.
            if (const char* set = defaults.get(id))
                value = set;
            else if (isColour(id))
                value = colourDefaultText(id);
            else if (isBoolean(id))
                value = "No";
            // Without a value the line ends at the ':', with no blank after it. If the '#' is
            // removed but no value is filled in, applyOptionLine answers with a warning and keeps
            // what the store holds.
            if (!value.empty()) {
                text += ' ';
                text += value;
            }
            text += '\n';
        }
    }
    return text;
}

}  // namespace tessa
