// Threading in the manner of JWZ's description: a table of identifiers to containers, parent
// links from each letter's references, cycles cut, placeholders pruned, subjects as a fallback.
// Everything works on index vectors so that a reply chain of any length needs no recursion.
#include "core/threading.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "core/letter_date.h"

namespace tessa {
namespace {

constexpr int kNone = -1;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The next identifier in angle brackets of TEXT from AT on; empty at the end.
// Identifiers follow each other after a blank, so a plain loop finds the next '<' at once;
// the '>' a few dozen bytes on is searched for with memchr.
std::string_view nextBracketed(std::string_view text, std::size_t& at) {
    const std::size_t size = text.size();
    while (at < size) {
        std::size_t open = at;
        while (open < size && text[open] != '<') ++open;
        if (open + 1 >= size) break;
        const void* found = std::memchr(text.data() + open + 1, '>', size - open - 1);
        if (!found) break;
        const auto close = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        at = close + 1;
        if (close > open + 1) return text.substr(open + 1, close - open - 1);
    }
    at = size;
    return {};
}

// The place of the last C in the first END bytes of TEXT, or npos.
std::size_t lastOf(std::string_view text, char c, std::size_t end = std::string_view::npos) {
    const std::size_t n = std::min(end, text.size());
    const void* found = n == 0 ? nullptr : ::memrchr(text.data(), c, n);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                 : std::string_view::npos;
}

// Asks for the memory of TEXT to be loaded ahead, a cache line at a time.
void prefetchText(std::string_view text) {
    constexpr std::size_t kLine = 64;
    for (std::size_t at = 0; at < text.size(); at += kLine) __builtin_prefetch(text.data() + at);
}

// An identifier field: its first bracketed identifier, else the whole field trimmed.
std::string_view singleId(std::string_view text) {
    std::size_t at = 0;
    const std::string_view id = nextBracketed(text, at);
    return id.empty() ? trimmed(text) : id;
}

// SUBJECT without its reply prefixes ("Re:", "RE: re:", "Re[2]:", "Re^3:"); REPLY tells
// whether it had one.
std::string_view baseSubject(std::string_view subject, bool& reply) {
    reply = false;
    for (;;) {
        subject = trimmed(subject);
        if (subject.size() < 3 || lower(subject[0]) != 'r' || lower(subject[1]) != 'e') break;
        std::size_t at = 2;
        if (subject[at] == '[' || subject[at] == '^') {
            const char close = subject[at] == '[' ? ']' : '\0';
            ++at;
            while (at < subject.size() && subject[at] >= '0' && subject[at] <= '9') ++at;
            if (close != '\0') {
                if (at >= subject.size() || subject[at] != close) break;
                ++at;
            }
        }
        if (at >= subject.size() || subject[at] != ':') break;
        subject.remove_prefix(at + 1);
        reply = true;
    }
    return subject;
}

struct FoldedHash {
    std::size_t operator()(std::string_view text) const {
        std::uint64_t h = 14695981039346656037ull;
        for (char c : text) h = (h ^ static_cast<unsigned char>(lower(c))) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lower(a[i]) != lower(b[i])) return false;
        return true;
    }
};

// An open-addressing table of values (not negative) found by keys that each value leads back
// to through KEY_OF. Slots hold only a hash and a value, eight bytes, so the table of 300k
// identifiers stays small; there is one allocation per growth instead of one per key.
template <class Key, class Hash, class Equal, class KeyOf>
class FlatTable {
  public:
    FlatTable(std::size_t expected, KeyOf keyOf) : keyOf_(keyOf) { grow(expected * 3 / 2); }

    static std::uint32_t hashOf(const Key& key) { return static_cast<std::uint32_t>(Hash{}(key)); }

    // Asks for the slot where a key of hash H starts its search to be loaded ahead.
    void prefetch(std::uint32_t h) const { __builtin_prefetch(&slots_[h & mask_]); }

    // The value of KEY, or kNone.
    int find(const Key& key) const { return find(key, hashOf(key)); }
    int find(const Key& key, std::uint32_t h) const {
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.value < 0) return kNone;
            if (slot.hash == h && Equal{}(keyOf_(slot.value), key)) return slot.value;
        }
    }

    // The value of KEY. A new KEY gets the value MAKE returns, whose key must be KEY; ADDED
    // says whether that happened.
    template <class Make>
    int findOrAdd(const Key& key, Make make, bool& added) {
        return findOrAdd(key, hashOf(key), make, added);
    }
    template <class Make>
    int findOrAdd(const Key& key, std::uint32_t h, Make make, bool& added) {
        // At most seven tenths full, so that probes stay short.
        if ((count_ + 1) * 10 > slots_.size() * 7) grow(slots_.size() * 2);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.value < 0) {
                const int value = make();
                slots_[i] = {h, value};
                ++count_;
                added = true;
                return value;
            }
            if (slot.hash == h && Equal{}(keyOf_(slot.value), key)) {
                added = false;
                return slot.value;
            }
        }
    }

  private:
    struct Slot {
        std::uint32_t hash = 0;
        int value = kNone;  // kNone: free
    };

    void grow(std::size_t least) {
        std::size_t size = 16;
        while (size < least) size *= 2;
        std::vector<Slot> old(size);
        old.swap(slots_);
        mask_ = size - 1;
        for (const Slot& slot : old) {
            if (slot.value < 0) continue;
            std::size_t i = slot.hash & mask_;
            while (slots_[i].value >= 0) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    KeyOf keyOf_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

// A hash of an identifier eight bytes at a time; identifiers are long and differ anywhere.
struct IdHash {
    std::size_t operator()(std::string_view text) const {
        std::uint64_t h = 0x9e3779b97f4a7c15ull ^ text.size();
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            h = (h ^ word) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        std::uint64_t tail = 0;
        if (i < text.size()) std::memcpy(&tail, text.data() + i, text.size() - i);
        h = (h ^ tail) * 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }
};

struct NumberHash {
    std::size_t operator()(std::uint64_t key) const {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        return static_cast<std::size_t>(key);
    }
};

// A node of the identifier table: a letter, or a placeholder for an identifier that letters
// refer to but that no letter of the set carries.
struct Container {
    // The key in the identifier table, kept in the threader's own copy of the identifiers
    // (IdText); empty for a second carrier.
    std::uint32_t idAt = 0, idSize = 0;
    int letter = kNone;
    int parent = kNone;
    // Set by the letter's own last reference; a link inferred from another letter's
    // references may be replaced by it and is cut first in a cycle.
    bool firm = false;
};

// The identifiers of the containers, one after the other: compared where the table finds a
// match, they lie close together instead of in the letters' texts all over the memory.
struct IdText {
    std::vector<char> bytes;
    std::string_view of(const Container& c) const { return {bytes.data() + c.idAt, c.idSize}; }
};

struct IdOf {
    const std::vector<Container>* containers;
    const IdText* text;
    std::string_view operator()(int c) const {
        return text->of((*containers)[static_cast<std::size_t>(c)]);
    }
};

std::uint64_t numberKey(int area, int number) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(area)) << 32) |
           static_cast<std::uint32_t>(number);
}

// What the threading keeps of a letter once it is linked.
struct KeptLetter {
    std::string_view subject;
    int area = 0;
    int msgNumber = 0;
    int replyTo = 0;
    // The letter names an identifier among its references or as the one it replies to.
    bool namesId = false;
};

struct NumberOf {
    const std::vector<Container>* containers;
    const std::vector<KeptLetter>* letters;
    std::uint64_t operator()(int c) const {
        const KeptLetter& l =
            (*letters)[static_cast<std::size_t>((*containers)[static_cast<std::size_t>(c)].letter)];
        return numberKey(l.area, l.msgNumber);
    }
};

// What the subject fallback knows of one subject.
struct SubjectTops {
    std::string_view key;
    int original = kNone;  // earliest top that is no answer (letter or holder)
    int originalLetter = kNone;
    int linked = kNone;  // earliest linked top (letter or holder)
    int linkedLetter = kNone;
    int movers = 0;
    int holder = kNone;
};

struct SubjectOf {
    const std::vector<SubjectTops>* tops;
    std::string_view operator()(int t) const { return (*tops)[static_cast<std::size_t>(t)].key; }
};

class Threader {
  public:
    explicit Threader(std::size_t expected) : ids_(expected, IdOf{&containers_, &idText_}) {
        kept_.reserve(expected);
        containers_.reserve(expected + expected / 4);
        // Room for identifiers of a common length.
        idText_.bytes.reserve(expected * 48);
        ofLetter_.reserve(expected);
        dates_.reserve(expected);
        const std::size_t nodes = expected + expected / 4;
        parent_.reserve(nodes);
        work_.state.reserve(nodes);
        for (std::vector<int>* v : {&work_.anchor, &work_.holderOf, &work_.start, &work_.order})
            v->reserve(nodes + 1);
        for (std::vector<int>* v : {&work_.movers, &work_.children}) v->reserve(expected);
        work_.spans.reserve(nodes);
        work_.threads.reserve(nodes);
        work_.pending.reserve(nodes);
        work_.rows.reserve(expected);
    }

    // Takes letter L and links the one added kAhead letters before it; hashing a letter's
    // identifiers and fetching their slots that far ahead of its turn has the table's memory
    // there when it is linked.
    void add(const ThreadLetter& l) {
        const int k = n_++;
        // The slot of letter K is the one of the letter linked now.
        if (k >= kAhead) linkLetter(k - kAhead);
        coming_[k % kAhead] = l;
        kept_.push_back({l.subject, l.area, l.msgNumber, l.replyTo, false});
        prepare(k);
    }

    std::vector<ThreadRow> run() {
        for (int i = std::max(0, n_ - kAhead); i < n_; ++i) linkLetter(i);
        if (anyReplyNumber_) linkReplyNumbers();
        cutCycles();
        pruneContainers();
        groupSubjects();
        return orderRows();
    }

    static constexpr int kAhead = 8;

  private:
    int newContainer(std::string_view id, int letter) {
        std::vector<char>& bytes = idText_.bytes;
        const auto at = static_cast<std::uint32_t>(bytes.size());
        bytes.insert(bytes.end(), id.begin(), id.end());
        containers_.push_back({at, static_cast<std::uint32_t>(id.size()), letter, kNone, false});
        return static_cast<int>(containers_.size()) - 1;
    }

    int containerOf(std::string_view id, std::uint32_t hash) {
        bool added = false;
        return ids_.findOrAdd(
            id, hash, [&] { return newContainer(id, kNone); }, added);
    }

    // The identifiers of letter I, hashed and their slots fetched.
    struct Ahead {
        std::string_view id, last;
        std::uint32_t idHash = 0, lastHash = 0;
    };
    void prepare(int i) {
        const ThreadLetter& l = coming_[i % kAhead];
        Ahead& a = ahead_[i % kAhead];
        a.id = singleId(l.messageId);
        a.idHash = ids_.hashOf(a.id);
        if (!a.id.empty()) ids_.prefetch(a.idHash);
        a.last = lastReference(l);
        a.lastHash = ids_.hashOf(a.last);
        if (!a.last.empty()) ids_.prefetch(a.lastHash);
    }

    // One container per letter, linked below the references it names, the letters in the order
    // they come. A second letter with an identifier already taken gets a container of its own
    // outside the table, so the references lead to the first one. Reply numbers are linked
    // when all letters are there (linkReplyNumbers), as their letters may come later.
    void linkLetter(int i) {
        const ThreadLetter& l = coming_[i % kAhead];
        const Ahead now = ahead_[i % kAhead];
        const int self = addLetter(i, now.id, now.idHash);
        dates_.push_back(l.date);
        if (l.replyTo > 0) anyReplyNumber_ = true;
        std::vector<std::string_view>& refs = refs_;
        refs.clear();
        std::size_t at = 0;
        for (std::string_view id = nextBracketed(l.references, at); !id.empty();
             id = nextBracketed(l.references, at))
            refs.push_back(id);
        if (const std::string_view id = singleId(l.inReplyTo); !id.empty()) refs.push_back(id);
        kept_[static_cast<std::size_t>(i)].namesId = !refs.empty();
        // Each reference goes under the one before it unless it has a parent already (a
        // repeat of the one before and the letter itself are passed over). Taken from the
        // last one back, an ancestor already linked is found as the parent of the one
        // behind it, without a look-up in the table.
        int previous = kNone;
        int below = kNone;
        for (std::size_t j = refs.size(); j-- > 0;) {
            int c = kNone;
            if (below != kNone) {
                const int up = containers_[static_cast<std::size_t>(below)].parent;
                if (up != kNone && idText_.of(containers_[static_cast<std::size_t>(up)]) == refs[j])
                    c = up;
            }
            if (c == kNone) {
                const bool known =
                    refs[j].data() == now.last.data() && refs[j].size() == now.last.size();
                c = containerOf(refs[j], known ? now.lastHash : ids_.hashOf(refs[j]));
            }
            if (c == self || c == below) continue;
            if (below == kNone) {
                previous = c;
            } else {
                Container& child = containers_[static_cast<std::size_t>(below)];
                if (child.parent == kNone) child.parent = c;
            }
            below = c;
        }
        if (previous != kNone) linkFirmly(self, previous);
    }

    // The container of letter I, whose identifier is ID of hash H.
    int addLetter(int i, std::string_view id, std::uint32_t h) {
        int c = kNone;
        if (!id.empty()) {
            bool added = false;
            const int entry = ids_.findOrAdd(
                id, h, [&] { return newContainer(id, i); }, added);
            if (added) {
                c = entry;
            } else if (containers_[static_cast<std::size_t>(entry)].letter == kNone) {
                c = entry;
                containers_[static_cast<std::size_t>(c)].letter = i;
            }
        }
        if (c == kNone) c = newContainer({}, i);
        ofLetter_.push_back(c);
        return c;
    }

    // Puts container C below PARENT by its own link, which an inferred one does not replace.
    void linkFirmly(int c, int parent) {
        Container& own = containers_[static_cast<std::size_t>(c)];
        own.parent = parent;
        own.firm = true;
    }

    // Letters that name no identifier go below the letter of the number they reply to in their
    // area.
    void linkReplyNumbers() {
        FlatTable<std::uint64_t, NumberHash, std::equal_to<>, NumberOf> numbers(
            static_cast<std::size_t>(n_), NumberOf{&containers_, &kept_});
        for (int i = 0; i < n_; ++i) {
            const KeptLetter& l = kept_[static_cast<std::size_t>(i)];
            bool added = false;
            if (l.msgNumber > 0)
                numbers.findOrAdd(
                    numberKey(l.area, l.msgNumber),
                    [&] { return ofLetter_[static_cast<std::size_t>(i)]; }, added);
        }
        for (int i = 0; i < n_; ++i) {
            const KeptLetter& l = kept_[static_cast<std::size_t>(i)];
            if (l.replyTo <= 0 || l.namesId) continue;
            const int self = ofLetter_[static_cast<std::size_t>(i)];
            const int parent = numbers.find(numberKey(l.area, l.replyTo));
            if (parent != kNone && parent != self) linkFirmly(self, parent);
        }
    }

    // The reference a letter names last, as linkLetters reads them, or some other text when
    // its references are malformed (only a hint then).
    static std::string_view lastReference(const ThreadLetter& l) {
        if (const std::string_view id = singleId(l.inReplyTo); !id.empty()) return id;
        const std::string_view refs = l.references;
        const std::size_t close = lastOf(refs, '>');
        if (close == std::string_view::npos) return {};
        const std::size_t open = lastOf(refs, '<', close);
        if (open == std::string_view::npos) return {};
        return refs.substr(open + 1, close - open - 1);
    }

    // Every container has at most one parent, so each cycle is found by one walk up from
    // some container; the weakest link of it is cut (inferred before firm, then the earliest
    // letter's link, so that letter heads the thread).
    void cutCycles() {
        const std::size_t count = containers_.size();
        std::vector<std::uint8_t>& state = work_.state;
        state.assign(count, 0);  // 0 unseen, 1 on the walk, 2 done
        std::vector<int>& walk = work_.walk;
        for (std::size_t start = 0; start < count; ++start) {
            if (state[start] != 0) continue;
            walk.clear();
            int c = static_cast<int>(start);
            while (c != kNone && state[static_cast<std::size_t>(c)] == 0) {
                state[static_cast<std::size_t>(c)] = 1;
                walk.push_back(c);
                c = containers_[static_cast<std::size_t>(c)].parent;
            }
            if (c != kNone && state[static_cast<std::size_t>(c)] == 1) {
                auto first = std::find(walk.begin(), walk.end(), c);
                int cut = *first;
                for (auto it = first; it != walk.end(); ++it)
                    if (weaker(*it, cut)) cut = *it;
                containers_[static_cast<std::size_t>(cut)].parent = kNone;
            }
            for (int w : walk) state[static_cast<std::size_t>(w)] = 2;
        }
    }

    bool weaker(int a, int b) const {
        const Container& ca = containers_[static_cast<std::size_t>(a)];
        const Container& cb = containers_[static_cast<std::size_t>(b)];
        if (ca.firm != cb.firm) return !ca.firm;
        const std::int64_t da = dateOfContainer(ca), db = dateOfContainer(cb);
        if (da != db) return da < db;
        return ca.letter < cb.letter;
    }

    std::int64_t dateOfContainer(const Container& c) const {
        return c.letter == kNone ? NO_DATE : dates_[static_cast<std::size_t>(c.letter)];
    }

    // The nearest letter above each placeholder, or the topmost placeholder of its chain.
    void placeholderAnchors() {
        std::vector<int>& anchor = work_.anchor;
        anchor.assign(containers_.size(), kNone);
        std::vector<int>& walk = work_.walk;
        for (std::size_t start = 0; start < containers_.size(); ++start) {
            if (containers_[start].letter != kNone || anchor[start] != kNone) continue;
            walk.clear();
            int c = static_cast<int>(start);
            int found = kNone;
            for (;;) {
                const Container& here = containers_[static_cast<std::size_t>(c)];
                if (anchor[static_cast<std::size_t>(c)] != kNone) {
                    found = anchor[static_cast<std::size_t>(c)];
                    break;
                }
                walk.push_back(c);
                if (here.parent == kNone) {
                    found = c;
                    break;
                }
                if (containers_[static_cast<std::size_t>(here.parent)].letter != kNone) {
                    found = here.parent;
                    break;
                }
                c = here.parent;
            }
            for (int w : walk) anchor[static_cast<std::size_t>(w)] = found;
        }
    }

    // The tree of shown nodes: letters 0..n-1, then the holders of threads whose top letter
    // is missing. A placeholder below a letter passes its answers up to that letter; one at
    // the top with several answers becomes a holder, with one answer it leaves it on top.
    void pruneContainers() {
        placeholderAnchors();
        const std::vector<int>& anchor = work_.anchor;
        parent_.assign(static_cast<std::size_t>(n_), kNone);
        std::vector<int>& holderOf = work_.holderOf;
        holderOf.assign(containers_.size(), kNone);
        std::vector<int>& holderAnswers = work_.holderAnswers;
        holderAnswers.clear();
        for (int i = 0; i < n_; ++i) {
            const int p =
                containers_[static_cast<std::size_t>(ofLetter_[static_cast<std::size_t>(i)])]
                    .parent;
            if (p == kNone) continue;
            const int above = containers_[static_cast<std::size_t>(p)].letter != kNone
                                  ? p
                                  : anchor[static_cast<std::size_t>(p)];
            const int letter = containers_[static_cast<std::size_t>(above)].letter;
            if (letter != kNone) {
                parent_[static_cast<std::size_t>(i)] = letter;
                continue;
            }
            int& holder = holderOf[static_cast<std::size_t>(above)];
            if (holder == kNone) {
                holder = static_cast<int>(holderAnswers.size());
                holderAnswers.push_back(0);
            }
            ++holderAnswers[static_cast<std::size_t>(holder)];
            parent_[static_cast<std::size_t>(i)] = n_ + holder;
        }
        // Number the holders that keep two answers or more; the others leave theirs on top.
        std::vector<int>& kept = work_.keptHolders;
        kept.assign(holderAnswers.size(), kNone);
        for (std::size_t h = 0; h < holderAnswers.size(); ++h)
            if (holderAnswers[h] >= 2) kept[h] = n_ + holders_++;
        for (int& p : parent_)
            if (p >= n_) p = kept[static_cast<std::size_t>(p - n_)];
        parent_.resize(static_cast<std::size_t>(n_ + holders_), kNone);
    }

    int newHolder() {
        parent_.push_back(kNone);
        return n_ + holders_++;
    }

    // Which letter of a node decides its order: the letter itself, or a holder's earliest
    // answer (filled by groupSubjects).
    std::int64_t letterDate(int letter) const { return dates_[static_cast<std::size_t>(letter)]; }
    bool earlier(int a, int b) const {
        const std::int64_t da = letterDate(a), db = letterDate(b);
        return da != db ? da < db : a < b;
    }

    // Letters on top that name no parent and answer a subject ("Re: ...") join the thread of
    // that subject: below its first letter that is no answer, else on top of the earliest
    // thread whose top is linked, else in a holder of their own when there are several.
    void groupSubjects() {
        std::vector<int>& movers = work_.movers;
        movers.clear();
        for (int i = 0; i < n_; ++i) {
            // The subjects lie apart in memory: fetched ahead of their turn.
            if (i + 8 < n_) __builtin_prefetch(subjectOf(i + 8).data());
            if (parent_[static_cast<std::size_t>(i)] != kNone || hasLinks(i)) continue;
            bool reply = false;
            if (!baseSubject(subjectOf(i), reply).empty() && reply) movers.push_back(i);
        }
        if (movers.empty()) return;

        std::vector<SubjectTops> tops;
        FlatTable<std::string_view, FoldedHash, FoldedEqual, SubjectOf> bySubject(movers.size(),
                                                                                  SubjectOf{&tops});
        for (int m : movers) {
            bool reply = false, added = false;
            const std::string_view key = baseSubject(subjectOf(m), reply);
            const int t = bySubject.findOrAdd(
                key, [&] { return static_cast<int>(tops.size()); }, added);
            if (added) tops.push_back({key});
            ++tops[static_cast<std::size_t>(t)].movers;
        }

        const int nodes = n_ + holders_;
        std::vector<int>& firstAnswer = work_.firstAnswer;
        firstAnswer.assign(static_cast<std::size_t>(holders_), kNone);
        for (int i = 0; i < n_; ++i) {
            const int p = parent_[static_cast<std::size_t>(i)];
            if (p >= n_) {
                int& f = firstAnswer[static_cast<std::size_t>(p - n_)];
                if (f == kNone || earlier(i, f)) f = i;
            }
        }
        for (int node = 0; node < nodes; ++node) {
            if (parent_[static_cast<std::size_t>(node)] != kNone) continue;
            const int letter = node < n_ ? node : firstAnswer[static_cast<std::size_t>(node - n_)];
            bool reply = false;
            const int t = bySubject.find(baseSubject(subjectOf(letter), reply));
            if (t == kNone) continue;
            SubjectTops& best = tops[static_cast<std::size_t>(t)];
            const bool linked = node >= n_ || hasLinks(node);
            if (!reply && (best.original == kNone || earlier(letter, best.originalLetter))) {
                best.original = node;
                best.originalLetter = letter;
            }
            if (linked && (best.linked == kNone || earlier(letter, best.linkedLetter))) {
                best.linked = node;
                best.linkedLetter = letter;
            }
        }
        for (int m : movers) {
            bool reply = false;
            SubjectTops& best =
                tops[static_cast<std::size_t>(bySubject.find(baseSubject(subjectOf(m), reply)))];
            const int target = best.original != kNone ? best.original : best.linked;
            if (target != kNone) {
                parent_[static_cast<std::size_t>(m)] = target;
            } else if (best.movers >= 2) {
                if (best.holder == kNone) best.holder = newHolder();
                parent_[static_cast<std::size_t>(m)] = best.holder;
            }
        }
    }

    // Whether LETTER names a parent in any way.
    bool hasLinks(int letter) const {
        const KeptLetter& l = kept_[static_cast<std::size_t>(letter)];
        return l.namesId || l.replyTo > 0;
    }

    std::string_view subjectOf(int letter) const {
        return kept_[static_cast<std::size_t>(letter)].subject;
    }

    // Children lists, threads sorted by their newest letter, rows in depth-first order.
    std::vector<ThreadRow> orderRows() {
        const std::size_t nodes = static_cast<std::size_t>(n_ + holders_);
        // The children of node V are children[start[V] .. start[V + 1]): counted, summed up to
        // the end of each list, then filled from the back.
        std::vector<int>& start = work_.start;
        start.assign(nodes + 1, 0);
        for (std::size_t v = 0; v < nodes; ++v)
            if (parent_[v] != kNone) ++start[static_cast<std::size_t>(parent_[v])];
        for (std::size_t v = 1; v <= nodes; ++v) start[v] += start[v - 1];
        std::vector<int>& children = work_.children;
        children.resize(static_cast<std::size_t>(start[nodes]));
        for (std::size_t v = nodes; v-- > 0;)
            if (parent_[v] != kNone)
                children[static_cast<std::size_t>(--start[static_cast<std::size_t>(parent_[v])])] =
                    static_cast<int>(v);
        auto byDate = [this](int a, int b) { return earlier(a, b); };
        for (std::size_t v = 0; v < nodes; ++v)
            if (start[v + 1] - start[v] > 1)
                std::sort(children.begin() + start[v], children.begin() + start[v + 1], byDate);

        // The roots, then every node after its parent (breadth first); read backwards it has
        // children before parents for the newest date and first letter of every subtree.
        std::vector<int>& order = work_.order;
        order.clear();
        order.reserve(nodes);
        for (std::size_t v = 0; v < nodes; ++v)
            if (parent_[v] == kNone) order.push_back(static_cast<int>(v));
        const std::size_t rootCount = order.size();
        for (std::size_t at = 0; at < order.size(); ++at) {
            const auto v = static_cast<std::size_t>(order[at]);
            order.insert(order.end(), children.begin() + start[v], children.begin() + start[v + 1]);
        }
        std::vector<Span>& spans = work_.spans;
        spans.assign(nodes, Span{NO_DATE, n_});
        for (std::size_t at = order.size(); at-- > 0;) {
            const int node = order[at];
            Span& span = spans[static_cast<std::size_t>(node)];
            if (node < n_) {
                span.newest = std::max(span.newest, letterDate(node));
                span.firstLetter = std::min(span.firstLetter, node);
            }
            if (const int p = parent_[static_cast<std::size_t>(node)]; p != kNone) {
                Span& up = spans[static_cast<std::size_t>(p)];
                up.newest = std::max(up.newest, span.newest);
                up.firstLetter = std::min(up.firstLetter, span.firstLetter);
            }
        }
        // The threads in order, sorted by their keys held beside them.
        std::vector<Thread>& threads = work_.threads;
        threads.resize(rootCount);
        for (std::size_t t = 0; t < rootCount; ++t) {
            const Span& span = spans[static_cast<std::size_t>(order[t])];
            threads[t] = {span.newest, span.firstLetter, order[t]};
        }
        std::sort(threads.begin(), threads.end(), [](const Thread& a, const Thread& b) {
            if (a.newest != b.newest) return a.newest < b.newest;
            return a.firstLetter < b.firstLetter;
        });

        std::vector<ThreadRow>& rows = work_.rows;
        rows.clear();
        rows.reserve(static_cast<std::size_t>(n_));
        std::vector<Pending>& pending = work_.pending;
        pending.clear();
        pending.reserve(nodes);
        int thread = 0;
        for (const Thread& t : threads) {
            pending.push_back({t.root, kNone, 0, true});
            while (!pending.empty()) {
                const Pending p = pending.back();
                pending.pop_back();
                int rowOfNode = p.parentRow;
                int depth = p.depth;
                if (p.node < n_) {
                    rowOfNode = static_cast<int>(rows.size());
                    rows.push_back({p.node, p.parentRow, p.depth, thread, 0, p.last});
                    ++depth;
                }
                const auto v = static_cast<std::size_t>(p.node);
                for (int c = start[v + 1] - 1; c >= start[v]; --c)
                    pending.push_back({children[static_cast<std::size_t>(c)], rowOfNode, depth,
                                       p.node >= n_ || c == start[v + 1] - 1});
            }
            ++thread;
        }
        for (std::size_t r = 0; r < rows.size(); ++r) rows[r].subtreeEnd = static_cast<int>(r) + 1;
        for (std::size_t r = rows.size(); r-- > 0;)
            if (rows[r].parent != kNone) {
                ThreadRow& up = rows[static_cast<std::size_t>(rows[r].parent)];
                up.subtreeEnd = std::max(up.subtreeEnd, rows[r].subtreeEnd);
            }
        return std::move(rows);
    }

    // The letters not linked yet, by their number modulo kAhead.
    ThreadLetter coming_[kAhead];
    std::vector<KeptLetter> kept_;
    int n_ = 0;
    Ahead ahead_[kAhead];
    std::vector<std::string_view> refs_;  // the references of the letter being linked
    std::vector<Container> containers_;
    IdText idText_;
    FlatTable<std::string_view, IdHash, std::equal_to<>, IdOf> ids_;
    bool anyReplyNumber_ = false;
    std::vector<int> ofLetter_;
    std::vector<std::int64_t> dates_;  // the letters' dates, close together for the sorts
    // Parent node of every shown node; holders count from n_.
    std::vector<int> parent_;
    // Working space of the steps after linking, set aside with the rest in the constructor, so
    // that no step waits on the allocator (a long list being freed meanwhile leaves it much to
    // sort out); each step fills what it uses.
    struct Span {
        std::int64_t newest = NO_DATE;
        int firstLetter = 0;
    };
    struct Thread {
        std::int64_t newest;
        int firstLetter;
        int root;
    };
    struct Pending {
        int node, parentRow, depth;
        bool last;
    };
    struct Work {
        std::vector<std::uint8_t> state;
        std::vector<int> walk, anchor, holderOf, holderAnswers, keptHolders, movers, firstAnswer,
            start, children, order;
        std::vector<Span> spans;
        std::vector<Thread> threads;
        std::vector<Pending> pending;
        std::vector<ThreadRow> rows;
    } work_;
    int holders_ = 0;
};

}  // namespace

struct LetterThreader::State : Threader {
    using Threader::Threader;
};

LetterThreader::LetterThreader(std::size_t expected) : state_(std::make_unique<State>(expected)) {}

LetterThreader::~LetterThreader() = default;

void LetterThreader::add(const ThreadLetter& letter) {
    state_->add(letter);
}

std::vector<ThreadRow> LetterThreader::rows() {
    return state_->run();
}

std::vector<ThreadRow> threadLetters(std::span<const ThreadLetter> letters) {
    LetterThreader threader(letters.size());
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // The texts lie apart in memory: loaded ahead of their turn.
        if (i + 2 * Threader::kAhead < letters.size()) {
            const ThreadLetter& far = letters[i + 2 * Threader::kAhead];
            prefetchText(far.messageId);
            prefetchText(far.references);
            prefetchText(far.inReplyTo);
        }
        threader.add(letters[i]);
    }
    return threader.rows();
}

std::string treePrefix(std::span<const ThreadRow> rows, std::size_t row, TreeStyle style,
                       int maxLevels) {
    if (row >= rows.size() || maxLevels <= 0) return std::string();
    const bool ascii = style == TreeStyle::Ascii;
    const int levels = std::min(rows[row].depth, maxLevels);
    // Pieces from the row upwards: the row's own branch, then a bar or blanks per ancestor.
    std::vector<bool> more(static_cast<std::size_t>(levels));
    std::size_t r = row;
    for (int k = 0; k < levels; ++k) {
        more[static_cast<std::size_t>(k)] = !rows[r].lastSibling;
        r = static_cast<std::size_t>(rows[r].parent);
    }
    std::string prefix;
    for (int k = levels - 1; k >= 1; --k)
        prefix += more[static_cast<std::size_t>(k)] ? (ascii ? "| " : "│ ") : "  ";
    if (levels > 0) prefix += more[0] ? (ascii ? "|-" : "├─") : (ascii ? "`-" : "└─");
    return prefix;
}

}  // namespace tessa
