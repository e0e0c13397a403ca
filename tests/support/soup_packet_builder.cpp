// Writes small SOUP packets for tests.
#include "tests/support/soup_packet_builder.h"

#include <fstream>

#include "tests/support/process.h"

namespace tessa::test {

// Builds packet bytes in memory and puts them on disk only in write and writeZip. area and
// indexArea each append a line to areas_ and store the matching file in files_, going through
// areasLine and file. Since files_ is keyed by name, using a prefix twice for area leaves two
// AREAS lines but only the later message file.
std::string SoupLetter::bytes() const {
    std::string text;
    for (const std::string& line : header) text += line + "\n";
    return text + "\n" + body;
}

std::string SoupPacketBuilder::messageFile(char messageType,
                                           const std::vector<SoupLetter>& letters) {
    std::string file;
    for (const SoupLetter& letter : letters) {
        const std::string message = letter.bytes();
        switch (messageType) {
            case 'b':
            case 'B':
                // The length goes out high byte first: a message of 300 bytes (0x12C) gets the
                // prefix 00 00 01 2C.
                for (int shift = 24; shift >= 0; shift -= 8)
                    file += static_cast<char>((message.size() >> shift) & 0xFF);
                file += message;
                break;
            case 'u':
                file += "#! rnews " + std::to_string(message.size()) + "\n" + message;
                break;
            case 'm':
                file += "From someone@example.com  Tue Jan  7 12:09:16 2003\n" + message;
                // A "From " line separates letters only at the start of a line, so a body without
                // a final line end must not run into the next one.
                if (!message.empty() && message.back() != '\n') file += "\n";
                break;
            default:
                file += message;
        }
    }
    return file;
}

SoupPacketBuilder& SoupPacketBuilder::area(const std::string& prefix, const std::string& name,
                                           const std::string& encoding,
                                           const std::vector<SoupLetter>& letters) {
    areasLine(prefix + "\t" + name + "\t" + encoding);
    // Only the first character of ENCODING picks the form; an empty one gives 'b', while the AREAS
    // line keeps its empty field.
    return file(prefix + ".MSG", messageFile(encoding.empty() ? 'b' : encoding[0], letters));
}

SoupPacketBuilder& SoupPacketBuilder::indexArea(const std::string& prefix, const std::string& name,
                                                const std::string& encoding,
                                                const std::vector<std::string>& lines) {
    areasLine(prefix + "\t" + name + "\t" + encoding);
    std::string index;
    for (const std::string& line : lines) index += line + "\n";
    return file(prefix + ".IDX", index);
}

SoupPacketBuilder& SoupPacketBuilder::areasLine(const std::string& line) {
    areas_ += line + "\n";
    return *this;
}

SoupPacketBuilder& SoupPacketBuilder::file(const std::string& name, const std::string& bytes) {
    files_[name] = bytes;
    return *this;
}

void SoupPacketBuilder::write(const std::filesystem::path& directory) const {
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "AREAS", std::ios::binary) << areas_;
    for (const auto& [name, bytes] : files_)
        std::ofstream(directory / name, std::ios::binary) << bytes;
}

bool SoupPacketBuilder::writeZip(const std::filesystem::path& target) const {
    const std::filesystem::path scratch =
        target.parent_path() / (target.filename().string() + ".d");
    // Leftovers of an earlier run would match the "*" below and end up in the packet.
    std::filesystem::remove_all(scratch);
    write(scratch);
    // zip adds to an archive that exists, so old entries would survive without this.
    std::filesystem::remove(target);
    // The command changes into the scratch folder first, so TARGET must be absolute.
    ProcessResult r = runProcess("cd " + shellQuote(scratch.string()) + " && zip -q -j " +
                                 shellQuote(target.string()) + " * < /dev/null");
    std::filesystem::remove_all(scratch);
    return r.status == 0;
}

}  // namespace tessa::test
