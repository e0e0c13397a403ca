// The lists and views through which the user reaches and reads mail, made for one run of the
// interface and plugged into its states.
#include "ui/reading_windows.h"

#include "ui/interface.h"

namespace tessa {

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
    viewer_.connect(&letters_, &areas_, &ansi_);
    viewer_.setParts(&parts_);
    ui.setList(STATE_PACKETS, &packets_);
    ui.setList(STATE_FILES, &files_);
    ui.setList(STATE_REPLY_MANAGER, &replies_);
    ui.setList(STATE_AREAS, &areas_);
    ui.setList(STATE_BULLETINS, &bulletins_);
    ui.setList(STATE_OFFLINE_CONFIG, &offline_);
    ui.setList(STATE_LETTERS, &letters_);
    ui.setList(STATE_AREA_PICKER, &picker_);
    ui.setList(STATE_MIME_PARTS, &parts_);
    ui.setView(STATE_LETTER_VIEW, &viewer_);
    ui.setView(STATE_ANSI_VIEW, &ansi_);
    ui.setBulletins(&bulletins_);
    if (MailService* mail = ui.mailService()) {
        mail->setStatisticsSink([this](const PacketStamp& packet, int total, int unread) {
            packets_.updateStatistics(packet, total, unread);
        });
    }
}

ReadingWindows::~ReadingWindows() {
    if (MailService* mail = ui_.mailService()) mail->setStatisticsSink(nullptr);
    for (int s : {STATE_PACKETS, STATE_FILES, STATE_REPLY_MANAGER, STATE_AREAS, STATE_BULLETINS,
                  STATE_OFFLINE_CONFIG, STATE_LETTERS, STATE_AREA_PICKER, STATE_MIME_PARTS})
        ui_.setList(s, nullptr);
    ui_.setView(STATE_LETTER_VIEW, nullptr);
    ui_.setView(STATE_ANSI_VIEW, nullptr);
    ui_.setBulletins(nullptr);
}

}  // namespace tessa
