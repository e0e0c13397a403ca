// The lists and views through which the user reaches and reads mail, made for one run of the
// interface and plugged into its states.
#include "ui/reading_windows.h"

#include "ui/interface.h"

namespace tessa {

// Builds the windows, links those that need each other, and registers them with the interface
// under their states. Members are built in the order the class declares them, so viewer_ exists
// before letters_ takes it, and letters_ before areas_. Packet statistics from the mail service go
// to the packet list. The destructor withdraws all of this.
ReadingWindows::ReadingWindows(Interface& ui, Options& store)
    : ui_(ui),
      picker_(ui),
      packets_(ui, store),
      files_(ui, store),
      replies_(ui, store),
      viewer_(ui, store),
      letters_(ui, store, viewer_),
      areas_(ui, store, letters_),
      ansi_(ui, store),
      bulletins_(ui, ansi_),
      offline_(ui),
      parts_(&ui, store) {
    // The viewer is built before the lists and the ANSI viewer it points to, so it gets them only
    // now.
    viewer_.connect(&letters_, &areas_, &ansi_);
    viewer_.setParts(&parts_);
    ui.setSourceList(State::Packets, &packets_);
    ui.setSourceList(State::Files, &files_);
    ui.setSourceList(State::ReplyManager, &replies_);
    ui.setList(State::Areas, &areas_);
    ui.setList(State::Bulletins, &bulletins_);
    ui.setList(State::OfflineConfig, &offline_);
    ui.setList(State::Letters, &letters_);
    ui.setList(State::AreaPicker, &picker_);
    ui.setList(State::MimeParts, &parts_);
    ui.setView(State::LetterView, &viewer_);
    ui.setView(State::AnsiView, &ansi_);
    ui.setBulletins(&bulletins_);
    if (MailService* mail = ui.mailService()) {
        mail->setStatisticsSink([this](const PacketStamp& packet, int total, int unread) {
            packets_.updateStatistics(packet, total, unread);
        });
    }
}

ReadingWindows::~ReadingWindows() {
    if (MailService* mail = ui_.mailService()) mail->setStatisticsSink(nullptr);
    // The destructor's body runs before the members are destroyed, so the states let go of the
    // windows while these still exist.
    for (const State s :
         {State::Packets, State::Files, State::ReplyManager, State::Areas, State::Bulletins,
          State::OfflineConfig, State::Letters, State::AreaPicker, State::MimeParts})
        ui_.setList(s, nullptr);
    ui_.setView(State::LetterView, nullptr);
    ui_.setView(State::AnsiView, nullptr);
    ui_.setBulletins(nullptr);
}

}  // namespace tessa
