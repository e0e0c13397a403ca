// What a format's drivers are handed when their pair is made.
#pragma once

namespace tessa {

class DirList;
class MailManager;
class Options;

// What kind of service is open.
enum class ServiceKind {
    None,
    Packet,
    File,       // a file or message base
    ReplyInfo,  // stored reply information (".inf")
    Demo,
};

// The service a driver pair works on: made once by the mail manager for each open and copied
// into the main driver, which keeps it for its life; the reply driver reaches it through the
// main driver. Everything it refers to outlives the drivers.
struct DriverContext {
    MailManager* mgr;  // null for a driver made on its own (tests, benchmarks)
    DirList& listing;  // the service directory; its path is absolute
    Options& options;  // the options of the run
    ServiceKind serviceKind;

    // Whether the service gets a personal area: the option PersonalArea asks for one, and
    // reply information holds no letters of its own, so it never has one.
    bool personalArea() const;
};

}  // namespace tessa
