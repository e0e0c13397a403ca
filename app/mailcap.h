// The user's mailcap files (RFC 1524): which program views a MIME type, and its command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// One entry of a mailcap file.
struct MailcapEntry {
    std::string type;          // lower case: "type/subtype", "type/*" or "type"
    std::string command;       // the view command, escapes kept (%s, %t, %{name}, %%)
    std::string test;          // the test command; empty when there is none
    std::string nameTemplate;  // nametemplate, such as "%s.pdf"; empty when there is none
    bool needsTerminal = false;
    bool copiousOutput = false;
};

// The entries of a mailcap file's TEXT in order: '#' comment lines and empty lines skipped, a
// '\' at a line end joining the next line, fields split at ';' ("\;" is a ';' of the field),
// blanks around fields trimmed. Entries without a view command are left out.
std::vector<MailcapEntry> parseMailcap(std::string_view text);

// Whether ENTRY serves the lower-case TYPE ("type/subtype"): the same type, "type/*" or the
// major type alone.
bool mailcapMatches(const MailcapEntry& entry, std::string_view type);

// What a command's escapes stand for.
struct MailcapArguments {
    std::string file;  // the file holding the part
    std::string type;  // its type
    // Its Content-Type parameters, names in lower case.
    std::vector<std::pair<std::string, std::string>> parameters;
};

// COMMAND with %s replaced by the file name, %t by the type and %{name} by that parameter, each
// quoted for /bin/sh, and "%%" by '%'. A command without %s reads the file: " < file" is added.
std::string mailcapCommand(std::string_view command, const MailcapArguments& arguments);

// The mailcap files read in order, as mutt and run-mailcap do: $MAILCAPS (a ':'-separated list)
// when set, else ~/.mailcap and /etc/mailcap.
std::vector<std::string> mailcapFiles();

// The first entry of the files FILES that serves TYPE and whose test command (run through
// /bin/sh with ARGUMENTS, its output discarded) succeeds. Missing files are skipped.
std::optional<MailcapEntry> findMailcapEntry(const std::vector<std::string>& files,
                                             std::string_view type,
                                             const MailcapArguments& arguments);

}  // namespace tessa
