// The program's interface over a test service on a screen in memory: keys typed into screen_
// are read by ui_->mainLoop(), and screen_ gives back what was drawn.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>

#include "core/driver_set.h"

#include "ui/interface.h"
#include "ui/mail_manager_service.h"
#include "ui/memory_screen.h"
#include "ui/reading_windows.h"
#include "ui/writing_windows.h"

#include "tests/support/mail_environment.h"
#include "tests/support/test_driver.h"

namespace tessa::test {

inline const FormatEntry kDesktopFormats[] = {
    {"Test", recognizeTest, makeTestDrivers, DRV_PERSONAL_STATUS | DRV_TEARLINE},
};

class DesktopSession {
  protected:
    DesktopSession() : env_(kDesktopFormats) {}
    ~DesktopSession() {
        writing_.reset();
        reading_.reset();
        ui_.reset();
        testService() = TestService();
    }

    // Opens SERVICE from the service list. As for a service named at the program's start,
    // leaving its area list ends the run when END_AT_AREAS; otherwise it goes back to the list.
    void start(TestService service, bool endAtAreas = true) {
        const std::filesystem::path dir = serve(std::move(service));
        env_.mgr().setReplyPacker(&packer_);
        ASSERT_TRUE(env_.mgr().openFile(dir.string(), false)) << env_.mgr().errorText();
        showServices();
        if (endAtAreas) ui_->endWhenLeaving(State::Areas);
        ui_->serviceOpened();
    }

    // Makes SERVICE the one the test drivers serve, from the directory returned.
    std::filesystem::path serve(TestService service) {
        testService() = std::move(service);
        return env_.dir().write("service/" + std::string(TEST_MARKER), "").parent_path();
    }

    // Makes the interface with the program's windows and shows the service list.
    void showServices() {
        mail_ = std::make_unique<MailManagerService>(env_.mgr());
        ui_ = std::make_unique<Interface>(env_.options(), mail_.get());
        reading_ = std::make_unique<ReadingWindows>(*ui_, env_.options());
        writing_ = std::make_unique<WritingWindows>(*ui_, env_.options(), *reading_);
        ui_->buildDesktop(true);
        ui_->switchTo(State::Services);
    }

    MemoryScreen screen_;
    MailEnvironment env_;
    FakePacker packer_;
    std::unique_ptr<MailManagerService> mail_;
    std::unique_ptr<Interface> ui_;
    std::unique_ptr<ReadingWindows> reading_;
    std::unique_ptr<WritingWindows> writing_;
};

// The screen's text at one moment, taken when the keys before it have been handled.
struct Shot {
    std::string text;
    std::string row(int r) const {
        std::size_t start = 0;
        for (int i = 0; i < r; ++i) start = text.find('\n', start) + 1;
        return text.substr(start, text.find('\n', start) - start);
    }
    // Row R without its trailing blanks.
    std::string line(int r) const {
        std::string l = row(r);
        return l.erase(l.find_last_not_of(' ') + 1);
    }
    bool has(std::string_view what) const { return text.find(what) != std::string::npos; }
};

}  // namespace tessa::test
