// The real read-status store over the main driver.
#include "core/read_status.h"

#include "core/packet_driver.h"

namespace tessa {

// Keeps the status words of the open service in memory, between the driver that loads them and the
// driver call that stores them. The constructor makes each area current in turn to size its row,
// then lets the driver fill the table. Reads and changes of single words go through word, which
// checks area and index, and changes reach the driver only through save. The driver is held by
// reference and must outlive the store.
RealReadStatus::RealReadStatus(MailManager* mgr, PacketDriver& driver)
    : mgr_(mgr), driver_(driver) {
    int areas = driver_.areaCount();
    if (areas < 0) areas = 0;
    table_.resize(static_cast<std::size_t>(areas));
    std::vector<std::size_t> sizes(table_.size());
    for (int i = 0; i < areas; ++i) {
        driver_.selectArea(i);
        int letters = driver_.letterCount();
        sizes[i] = letters < 0 ? 0 : static_cast<std::size_t>(letters);
        table_[i].assign(sizes[i], 0);
    }
    supported_ = driver_.readStatuses(table_);
    // A driver must fill the rows it was given, not reshape them: a row of another length
    // would put every later word against the wrong letter.
    table_.resize(sizes.size());
    // Extra words are cut off and missing ones become 0, which counts as unread.
    for (std::size_t i = 0; i < sizes.size(); ++i) table_[i].resize(sizes[i], 0);
}

int RealReadStatus::letterCount(int area) const {
    if (area < 0 || area >= areaCount()) return 0;
    return static_cast<int>(table_[static_cast<std::size_t>(area)].size());
}

int* RealReadStatus::word(int area, int index) {
    if (area < 0 || area >= areaCount() || index < 0) return nullptr;
    std::vector<int>& row = table_[static_cast<std::size_t>(area)];
    if (static_cast<std::size_t>(index) >= row.size()) return nullptr;
    // The pointer stays good because the rows are resized only in the constructor.
    return &row[static_cast<std::size_t>(index)];
}

const int* RealReadStatus::word(int area, int index) const {
    // Shares the range checks of the other overload; the const result keeps callers from writing
    // through it.
    return const_cast<RealReadStatus*>(this)->word(area, index);
}

void RealReadStatus::setRead(int area, int index, bool read) {
    // Only the read bit changes: clearing it in 0x5 leaves 0x4, so the personal bit stays.
    if (int* w = word(area, index)) *w = read ? (*w | STATUS_READ) : (*w & ~STATUS_READ);
}

bool RealReadStatus::isRead(int area, int index) const {
    const int* w = word(area, index);
    return w && (*w & STATUS_READ);
}

void RealReadStatus::setStatusWord(int area, int index, int value) {
    if (int* w = word(area, index)) *w = value;
}

int RealReadStatus::statusWord(int area, int index) const {
    const int* w = word(area, index);
    if (!w) return 0;
    // One marked bit is enough: 0x101 is returned as 0xF01, while the stored word stays 0x101.
    return (*w & STATUS_MARKED) ? (*w | STATUS_MARKED) : *w;
}

int RealReadStatus::unreadCount(int area) const {
    if (area < 0 || area >= areaCount()) return 0;
    int count = 0;
    for (int w : table_[static_cast<std::size_t>(area)]) count += (w & STATUS_READ) ? 0 : 1;
    return count;
}

int RealReadStatus::personalCount(int area) const {
    if (area < 0 || area >= areaCount()) return 0;
    int count = 0;
    for (int w : table_[static_cast<std::size_t>(area)]) count += (w & STATUS_PERSONAL) ? 1 : 0;
    return count;
}

Result<std::string> RealReadStatus::save() {
    return driver_.writeStatuses(table_);
}

}  // namespace tessa
