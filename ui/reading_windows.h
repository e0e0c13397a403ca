// The lists and views through which the user reaches and reads mail, made for one run of the
// interface and plugged into its states.
#pragma once

#include "app/options.h"

#include "ui/ansi_viewer.h"
#include "ui/area_list_window.h"
#include "ui/area_picker.h"
#include "ui/bulletin_list.h"
#include "ui/file_list.h"
#include "ui/letter_list_window.h"
#include "ui/letter_viewer.h"
#include "ui/offline_config_list.h"
#include "ui/packet_list.h"
#include "ui/parts_window.h"
#include "ui/reply_manager_list.h"

namespace tessa {

class Interface;

// Owns the windows of states 2 to 10, 13 and 14 and plugs them into UI, which must outlive them;
// unplugs them again when destroyed.
class ReadingWindows {
  public:
    ReadingWindows(Interface& ui, Options& store);
    ~ReadingWindows();
    ReadingWindows(const ReadingWindows&) = delete;
    ReadingWindows& operator=(const ReadingWindows&) = delete;

    AreaPicker& areaPicker() { return picker_; }
    LetterViewer& letterViewer() { return viewer_; }
    AnsiViewer& ansiViewer() { return ansi_; }
    PacketList& packetList() { return packets_; }
    LetterListWindow& letterList() { return letters_; }
    AreaListWindow& areaList() { return areas_; }

  private:
    Interface& ui_;
    AreaPicker picker_;
    PacketList packets_;
    FileList files_;
    ReplyManagerList replies_;
    LetterViewer viewer_;
    LetterListWindow letters_;
    AreaListWindow areas_;
    AnsiViewer ansi_;
    BulletinList bulletins_;
    OfflineConfigList offline_;
    PartsWindow parts_;
};

}  // namespace tessa
