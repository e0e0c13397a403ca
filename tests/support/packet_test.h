// The set-up the packet drivers' tests share: a mail environment, packets zipped with the real
// zip, opened and reopened in a fresh run, areas found by tag and their letter lists.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>

#include "core/area_list.h"
#include "core/letter_list.h"

#include "tests/support/mail_environment.h"

namespace tessa::test {

// Zips every file of the folder FROM into TARGET (replaced when it exists) with the real zip,
// names without their folders. A failure fails the test.
void zipFolder(const std::filesystem::path& from, const std::filesystem::path& target);

// One expected row of an area list; a null text or a negative number is not checked.
struct AreaRow {
    const char* number;
    const char* tag;
    const char* description;
    const char* info;
    int flags;
    int letters;
    int personal = -1;
};

// The longest name and subject every area but the first (the reply area) allows; not checked
// when negative.
struct AreaLimits {
    int name = -1;
    int subject = -1;
};

// Checks areas 0, 1, ... of AREAS against ROWS, one row each.
void expectAreas(const AreaList& areas, std::span<const AreaRow> rows, AreaLimits limits = {});

class PacketTest : public ::testing::Test {
  protected:
    // PACKET is the name open() and reopen() take by default; FORMATS the table of formats
    // (empty: the program's). Unzip and zip are the archiver of the service.
    explicit PacketTest(std::string packet, std::span<const FormatEntry> formats = {});

    // Opens the packet NAME (empty: the default) of the packet directory.
    void open(const std::string& name = {});
    // Ends the run (as the program's end does) and opens NAME in a new one.
    void reopen(const std::string& name = {});

    AreaList& areas() { return env_.areas(); }
    // The letter list of global AREA, kept until the next openArea or reopen.
    LetterList& openArea(int area);
    // The global area number of the area with TAG.
    int areaOf(const std::string& tag);

    MailEnvironment env_;
    std::unique_ptr<LetterList> letters_;

  private:
    std::string packet_;
};

}  // namespace tessa::test
