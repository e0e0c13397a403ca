// The areas of the open service in global order: the shown entries, marks, filters, and the
// place where new replies enter the reply driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/area_header.h"
#include "core/net_address.h"

namespace tessa {

class LetterList;
class MailManager;

// The AreaList of the open service: area 0 is the reply area, areas 1 on are the main
// driver's. An area argument of -1 means the current area; any other number outside the list
// ends the program with "Invalid area.".
class AreaList {
  public:
    // Reads every area header from the drivers (reply area first), loads the area marks
    // (except for the demo) and builds the shown list as LongAreaList says.
    explicit AreaList(MailManager* mgr);
    ~AreaList();
    AreaList(const AreaList&) = delete;
    AreaList& operator=(const AreaList&) = delete;

    int count() const { return static_cast<int>(headers_.size()); }
    int visibleCount() const { return static_cast<int>(visible_.size()); }
    int current() const { return current_; }
    // Ignored when N is outside the list.
    void setCurrent(int n);
    // current = the I-th shown area; ignored (result false) when I is outside the shown list.
    bool setCurrentVisible(int i);
    // The global number of the I-th shown area; -1 when I is outside the shown list.
    int visibleArea(int i) const;
    // Position of the first shown area whose number is not below current; visibleCount when
    // there is none, 0 when nothing is shown.
    int visiblePosition() const;
    bool shortMode() const { return shortMode_; }
    // Recomputes the shown list; SWITCHMODE first flips between the short and the long list.
    void rebuild(bool switchMode);
    // An area is shown only when its byte is not 0 (the reply area always); null shows all.
    // The bytes are not owned and must cover every area.
    void setFilter(const std::vector<unsigned char>* filter) { filter_ = filter; }

    // The header of area N (-1: current).
    AreaHeader& header(int n = -1);
    const AreaHeader& header(int n = -1) const;
    const std::string& areaNumberText(int n = -1) const { return header(n).areaNumberText(); }
    const std::string& tag(int n = -1) const { return header(n).tag(); }
    const std::string& description(int n = -1) const { return header(n).description(); }
    const std::string& infoText(int n = -1) const { return header(n).infoText(); }
    int flags(int n = -1) const { return header(n).flags(); }
    bool hasFlag(int flag, int n = -1) const { return header(n).hasFlag(flag); }
    int letterCount(int n = -1) const { return header(n).letterCount(); }
    int personalCount(int n = -1) const { return header(n).personalCount(); }
    int unreadCount(int n = -1) const { return header(n).unreadCount(); }
    int maxNameLength(int n = -1) const { return header(n).maxNameLength(); }
    int maxSubjectLength(int n = -1) const { return header(n).maxSubjectLength(); }
    // AREA_LATIN1 of area N; false for a number outside the list instead of failing.
    bool isLatin1(int n = -1) const;
    // The encoding of the texts of area N (AreaHeader::textEncoding); the IBM PC set for a number
    // outside the list.
    TextEncoding textEncoding(int n = -1) const;

    // The status bits the current area's store supports.
    int supportedStatus() const;
    // Some area is marked.
    bool anyMarked() const;
    void setMarked(bool marked) { header().setMarked(marked); }
    void toggleAdd(bool reset) { header().toggleAdd(reset); }
    void toggleDrop(bool reset) { header().toggleDrop(reset); }
    // Some area carries AREA_ADD or AREA_DROP.
    bool hasOfflineChanges() const;
    // False and OUT -1 when no area is a netmail area; true and OUT that area when exactly
    // one is; true and OUT -1 when several are.
    bool findNetmailArea(int& out) const;

    // A new LetterList of the current area, also recorded as the manager's letter list. The
    // caller owns it (a previous list stays the caller's to delete).
    std::unique_ptr<LetterList> openLetters();

    // Hands a new reply of the global AREA to the reply driver; TEXTFILE (LENGTH bytes) then
    // belongs to the reply driver. UTF8: the fields and the text are UTF-8 (the reply driver's
    // replyEncoding), else in the area's console set.
    void addReply(int area, const std::string& from, const std::string& to,
                  const std::string& subject, int replyTo, int attributes,
                  const NetAddress* address, std::optional<std::string> followupTo,
                  std::optional<std::string> references, const std::string& textFile, int length,
                  bool utf8 = false);
    // Deletes reply N (1-based) and refreshes the reply area.
    void deleteReply(int n);
    std::string replyTextFile(int n, int length);
    bool storeReplyPacket();
    // False when some reply belongs to global area 0 (an area the service does not have).
    bool allRepliesHaveArea();
    // Re-reads the reply area's header; reloads the manager's letter list when it shows it.
    void refreshReplyArea();
    // Copies the status of every source letter into the personal areas' own words.
    void syncPersonalStatus();

  private:
    int checked(int n) const;
    bool hasReplyDriver() const;
    void loadMarks();

    MailManager* mgr_;
    int current_ = 0;
    std::vector<int> visible_;
    bool shortMode_ = true;
    const std::vector<unsigned char>* filter_ = nullptr;
    std::vector<std::unique_ptr<AreaHeader>> headers_;
};

}  // namespace tessa
