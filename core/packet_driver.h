// The main-driver interface every format implements, and its base implementation.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/area_header.h"
#include "core/letter_header.h"
#include "core/read_status.h"

namespace tessa {

class MailManager;

// A main driver: presents the open service as numbered areas (driver-local, from 0) holding
// numbered letters. The operations are declared in their fixed order.
class PacketDriver {
  public:
    // Frees everything the driver owns.
    virtual ~PacketDriver() = default;
    // Reads the service from the current directory. Nothing on success, else a failure text
    // (at most 79 characters are shown).
    virtual std::optional<std::string> open() = 0;
    // Number of areas, the personal area included.
    virtual int areaCount() = 0;
    // The header of area 0 at the first call, then 1, 2, ...; the caller owns it.
    virtual std::unique_ptr<AreaHeader> nextArea() = 0;
    // Makes the driver-local AREA current, then rewinds.
    virtual void selectArea(int area) = 0;
    // Letters in the current area.
    virtual int letterCount() = 0;
    // The header of the next letter of the current area; the caller owns it.
    virtual std::unique_ptr<LetterHeader> nextLetter() = 0;
    // The whole text of letter INDEX of the driver-local AREA. The text stays the driver's and
    // is valid until the next call; a letter that cannot be read gives an empty text. The
    // driver may correct HEADER (charset, fields found in the text).
    virtual const std::string& letterText(int area, int index, LetterHeader& header) = 0;
    // The next nextLetter gives the current area's first letter.
    virtual void rewind() = 0;
    // Fills default status words from what the packet says, for the areas after the personal
    // area.
    virtual void initStatuses(StatusTable& table) = 0;
    // Fills the status words from the stored status file, else through initStatuses; returns
    // the status bits the format supports.
    virtual int readStatuses(StatusTable& table) = 0;
    // Stores the status words. Returns the name of the file written (relative to the service
    // directory; empty when nothing needs adding to the packet), a name beginning with "!"
    // when the driver refuses, or nothing when it could not store them.
    virtual std::optional<std::string> writeStatuses(const StatusTable& table) = 0;
    // Base name of the packet, at most 8 characters ("demo" for the demo); empty when none.
    virtual std::string baseName() = 0;
    // Letters of this format are ISO-8859-1 unless they say otherwise.
    virtual bool isLatin1() = 0;
    // The bulletin files of the service (names in the service directory); empty when none.
    virtual std::vector<std::string> bulletins() = 0;
    // The format can ask the host to subscribe or drop areas.
    virtual bool hasOfflineConfig() = 0;

    // True for the reply driver of a pair (ReplyDriver answers true).
    virtual bool isReplyDriver() const { return false; }
};

// The members and default answers that every format's main driver shares. The constructor
// sets everything to zero or empty; the format's constructor fills the members it uses.
class PacketDriverBase : public PacketDriver {
  public:
    // MGR may be null (a driver tested on its own); it is not owned.
    explicit PacketDriverBase(MailManager* mgr) : mgr_(mgr) {}

    int areaCount() override { return areaCount_; }
    void selectArea(int area) override {
        currentArea_ = area;
        rewind();
    }
    void rewind() override { letterIndex_ = 0; }
    std::vector<std::string> bulletins() override { return bulletinList_; }

    MailManager* mgr() const { return mgr_; }

  protected:
    MailManager* mgr_;
    int areaIndex_ = 0;    // areas delivered by nextArea so far
    int letterIndex_ = 0;  // position of the next letter, reset by rewind
    int currentArea_ = 0;  // driver-local
    int areaCount_ = 0;
    bool hasPersonalArea_ = false;  // area 0 is the personal area
    std::string textBuffer_;        // text of the last letterText
    std::vector<std::string> bulletinList_;
};

}  // namespace tessa
