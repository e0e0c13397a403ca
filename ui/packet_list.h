// The packet list: the offline mail packets of the packet directory with their dates, sizes
// and letter counts; sorting, renaming and deleting.
#pragma once

#include <ctime>
#include <memory>
#include <span>
#include <string>

#include "app/options.h"

#include "ui/interface.h"

namespace tessa {

class DirList;
class PacketStatistics;
struct PacketStamp;

// The name part of a packet line, PACKET_NAME_COLUMNS wide: the file's name and blanks, or for
// a name that does not fit before the column's last blank its start and a '~' where it is cut.
// Display only: packets are opened, renamed and deleted by their full names.
inline constexpr std::size_t PACKET_NAME_COLUMNS = 16;
std::string packetNameColumns(std::string_view name);

// The name proposed when packet NAME is renamed: its base with the three-digit extension
// NEXTNUMBER (DirList::nextNumber), or NAME itself when its extension already is three digits
// or NEXTNUMBER is -1.
std::string proposedPacketName(std::string_view name, int nextNumber);

class PacketList : public ServiceSourceList {
  public:
    PacketList(Interface& ui, Options& store);
    ~PacketList() override;

    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void dropFilter() override;
    void rebuild() override;
    bool openChosen() override;
    std::span<const KeyBinding> keyTable() const override;
    void syncPosition() override { syncCursor(); }

    bool byName() const { return byName_; }
    // Records the letter totals of the packet whose time is TIME.
    void updateStatistics(const PacketStamp& packet, int total, int unread);

  protected:
    int sourceCount() const override;
    bool sourceMatches(int source, std::string_view pattern) const override;
    std::string formatSource(int source, int width) const override;

  private:
    // Name, extension and date of entry SOURCE: the part of the line that filters look at.
    std::string namePart(int source) const;
    void syncCursor();
    void rename();
    void remove();

    Interface& ui_;
    Options& store_;
    bool byName_;
    bool built_ = false;
    std::unique_ptr<DirList> dir_;
    std::unique_ptr<PacketStatistics> statistics_;
};

}  // namespace tessa
