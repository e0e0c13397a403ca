// A service of one large area whose letters a benchmark makes itself, opened through a
// MailManager to the area's letter list as the program opens a service.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/options.h"

#include "core/letter_header.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

namespace tessa {
class PacketDriver;
}

namespace tessa::bench {

// The header of letter I (from 0) of the area, made for MGR and DRIVER.
using MakeLetter =
    std::function<std::unique_ptr<LetterHeader>(MailManager* mgr, PacketDriver* driver, int i)>;

// A service in a temporary directory whose one area lists LETTERS letters made by MAKE, open
// with that area's letter list; its options are the installed ones while it is open. Ends the
// program when the service cannot be opened.
struct BenchService {
    BenchService(int letters, MakeLetter make);
    ~BenchService();
    BenchService(const BenchService&) = delete;
    BenchService& operator=(const BenchService&) = delete;

    std::filesystem::path dir;
    Options options;
    std::unique_ptr<MailManager> mgr;
    std::unique_ptr<LetterList> list;
};

}  // namespace tessa::bench
