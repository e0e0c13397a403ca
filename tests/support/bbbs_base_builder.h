// Writes small BBBS message bases for tests: areacfg4.dat, the index and text file of every
// area, and areausr4.dat.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessa::test {

struct BbbsLetter {
    std::uint32_t number = 0;  // 0: the next number of the area
    std::string from = "Sender";
    std::string to = "All";
    std::string subject = "Subject";
    std::vector<std::string> kludges{};  // without the leading 0x01
    std::vector<std::string> lines{};
    bool coded = true;  // store the lines with the prefix code
    unsigned flags = 0;
    std::uint32_t dosTime = 0;
    std::uint32_t replyTo = 0;
    unsigned zone = 0, net = 0, node = 0, point = 0;
};

struct BbbsArea {
    std::string name{};
    unsigned flags = 0;
    bool internet = false;
    std::uint32_t firstNumber = 1;
    std::vector<BbbsLetter> letters{};
};

class BbbsBaseBuilder {
  public:
    // Adds an area and returns its position.
    int addArea(BbbsArea area);
    void addLetter(int area, BbbsLetter letter);
    // Sets the last-read number of AREA in user record USER (0 or 1).
    void setLastRead(int user, int area, std::uint32_t number);
    // Writes the base into DIRECTORY with upper-case names.
    void write(const std::filesystem::path& directory) const;

    // The stored form of LINE: a length byte and the characters, or with CODED the prefix code
    // (when every character of LINE has a code).
    static std::string storedLine(const std::string& line, bool coded);

  private:
    std::vector<BbbsArea> areas_;
    std::vector<std::vector<std::uint32_t>> lastRead_;
};

}  // namespace tessa::test
