// The reply box: the header fields of a letter (from, to, address, subject and status toggles)
// edited one after another before the editor runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

#include "ui/letter_composer.h"

namespace tessa {

class Interface;

// What the address book handed over for the reply box ("?" in a field).
struct AddressPick {
    std::string name, address, subject;
};

// The status toggles of the reply box for SPEC: the six netmail flags, the private flag or none.
struct StatusToggle {
    int key;
    const char* label;
    int bit;
    const char* help;
};
std::vector<StatusToggle> statusToggles(const ReplyBoxSpec& spec);

// The field edited first: the subject when the recipient (and in netmail the address) is
// filled, the address when only it is missing, else the recipient. Fields are numbered from,
// to, address (netmail only), subject.
enum class ReplyField { From, To, Address, Subject };
ReplyField firstReplyField(const ReplyBoxSpec& spec, const ReplyFields& fields);

// Shows the reply box over the screen and edits FIELDS (console set) until Enter on the subject
// (true) or Esc (false). LOOKUP opens the address book and gives what was chosen there.
bool runReplyBox(Interface& ui, Options& store, const ReplyBoxSpec& spec, ReplyFields& fields,
                 const std::function<std::optional<AddressPick>()>& lookUp);

}  // namespace tessa
