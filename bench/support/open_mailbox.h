// The mailbox corpora opened as the program opens them: through a MailManager, to the letter
// list of their one area.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/letter_list.h"
#include "core/mail_manager.h"

namespace tessa::bench {

// The path of the mailbox corpus of LETTERS letters, each in a directory of its own (the
// service directory holds only it), written when missing; empty when it cannot be written.
std::string mailboxCorpus(std::size_t letters);

// A mailbox opened through the MailManager, as the program opens it, with the letter list of
// its area.
struct OpenMailbox {
    std::unique_ptr<MailManager> mgr;
    std::unique_ptr<LetterList> list;

    // Opens the mailbox at PATH; false (errorText says why) when it cannot be opened.
    bool open(const std::string& path);
    // Why the last open failed.
    std::string error() const;
    void close();
};

}  // namespace tessa::bench
