// Writes small SOUP packets for tests: AREAS lines and message files in each form (length-
// prefixed, rnews batch, mailbox, index only), plus any other packet file.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessa::test {

// One letter as an Internet message: header lines (without line ends) and a body.
struct SoupLetter {
    std::vector<std::string> header;
    std::string body;

    // The message bytes: every header line with "\n", an empty line, the body.
    std::string bytes() const;
};

class SoupPacketBuilder {
  public:
    // Adds the AREAS line "PREFIX TAB NAME TAB ENCODING" and the message file of the area,
    // made from LETTERS in the form ENCODING[0] names: 'b'/'B' length-prefixed, 'u' rnews
    // batch, 'm' mailbox with "From " lines. The file is PREFIX + ".MSG".
    SoupPacketBuilder& area(const std::string& prefix, const std::string& name,
                            const std::string& encoding, const std::vector<SoupLetter>& letters);
    // Adds an index-only area: the AREAS line and PREFIX + ".IDX" made of LINES, each
    // "offset TAB subject TAB from TAB date [TAB message-id TAB references]".
    SoupPacketBuilder& indexArea(const std::string& prefix, const std::string& name,
                                 const std::string& encoding,
                                 const std::vector<std::string>& lines);
    // Adds a raw AREAS line (a line end is appended).
    SoupPacketBuilder& areasLine(const std::string& line);
    // Adds (or replaces) the packet file NAME with BYTES.
    SoupPacketBuilder& file(const std::string& name, const std::string& bytes);

    // Writes AREAS and every file into DIRECTORY (created when missing).
    void write(const std::filesystem::path& directory) const;
    // Writes the packet into a scratch folder beside TARGET and zips it with the real zip into
    // TARGET. False when zip fails.
    bool writeZip(const std::filesystem::path& target) const;

    // The message file bytes of LETTERS in the form of MESSAGETYPE.
    static std::string messageFile(char messageType, const std::vector<SoupLetter>& letters);

  private:
    std::string areas_;
    std::map<std::string, std::string> files_;
};

}  // namespace tessa::test
