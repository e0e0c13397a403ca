// Builds small QWK and QWKE packets (unpacked) for the QWK driver tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessa::test {

// One letter of a test packet. TEXT uses line feeds; the builder stores them as 0xE3.
struct QwkTestLetter {
    long conference = 0;
    std::string to = "All";
    std::string from = "Sysop";
    std::string subject = "Hello";
    std::string date = "01-05-26";
    std::string time = "10:00";
    int number = 1;
    int replyTo = 0;
    char status = ' ';  // '*' or '+' private
    std::string text;
    // QWKE: names and subjects longer than 25 characters are cut in the header and written in
    // full as "To:", "From:", "Subject:" lines at the top of the text.
};

// A packet: control.dat, messages.dat, the index files, and for QWKE toreader.ext.
class QwkPacketBuilder {
  public:
    QwkPacketBuilder& bbsId(std::string id) {
        bbsId_ = std::move(id);
        return *this;
    }
    QwkPacketBuilder& user(std::string name) {
        user_ = std::move(name);
        return *this;
    }
    QwkPacketBuilder& sysop(std::string line) {
        sysop_ = std::move(line);
        return *this;
    }
    // Adds a conference; FLAGS are the toreader.ext letters (QWKE only).
    QwkPacketBuilder& conference(long number, std::string name, std::string flags = "a");
    QwkPacketBuilder& letter(QwkTestLetter letter);
    // QWKE: writes toreader.ext and long fields as extended lines.
    QwkPacketBuilder& qwke(bool on = true) {
        qwke_ = on;
        return *this;
    }
    QwkPacketBuilder& alias(std::string name) {
        alias_ = std::move(name);
        return *this;
    }
    // Writes <conference>.ndx files (on by default) and personal.ndx (letters to the user).
    QwkPacketBuilder& indexes(bool conferences, bool personal) {
        conferenceIndexes_ = conferences;
        personalIndex_ = personal;
        return *this;
    }
    // Names the welcome, news and goodbye bulletins in control.dat.
    QwkPacketBuilder& bulletins(std::string welcome, std::string news, std::string goodbye);

    std::string controlDat() const;
    std::string toreaderExt() const;
    std::string messagesDat() const;
    // The index records of CONFERENCE (-1: the personal index).
    std::string indexFile(long conference) const;
    // The offset in messages.dat of the header block of letter I (in the order added).
    std::uint64_t headerOffset(std::size_t i) const;

    // Writes every file of the packet into DIRECTORY (created when missing).
    void write(const std::filesystem::path& directory) const;

  private:
    struct Conf {
        long number;
        std::string name;
        std::string flags;
    };
    std::string letterBlocks(const QwkTestLetter& letter) const;

    std::string bbsId_ = "TESTBBS";
    std::string user_ = "Test User";
    std::string sysop_ = "Sam Sysop, Sysop";
    std::string alias_;
    std::string bulletins_[3] = {"HELLO", "NEWS", "GOODBYE"};
    std::vector<Conf> conferences_;
    std::vector<QwkTestLetter> letters_;
    bool qwke_ = false;
    bool conferenceIndexes_ = true;
    bool personalIndex_ = true;
};

// The four bytes of the MBF single for the positive integer VALUE.
std::string mbfBytes(std::uint32_t value);

}  // namespace tessa::test
