// A test environment for the mail core: an options store whose directories lie in a temporary
// directory, a MailManager over the test format, and a service directory to open.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "app/options.h"

#include "core/area_list.h"
#include "core/driver_set.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_driver.h"

namespace tessa::test {

// The test format alone.
inline const FormatEntry kTestFormats[] = {
    {"Test", recognizeTest, makeTestDrivers, DRV_PERSONAL_STATUS | DRV_TEARLINE},
};

// Two areas of letters: "Echo" with five letters, "Mail" with two (a netmail area).
inline TestService twoAreaService() {
    TestService s;
    TestArea echo{"1", "ECHO", "Echo Area", AREA_ACTIVE, {}};
    echo.letters = {
        {"Ann Smith", "All", "Zebra", "text 0", 10, 0, false},
        {"Bob Jones", "You", "apple", "text 1", 11, 0, true},
        {"Carl Adams", "All", "RE: Zebra", "text 2", 12, 0, false},
        {"Dora", "All", "Mango", "text 3", 13, 0, false},
        {"Eve Brown", "You", "re: RE: apple", "text 4", 14, 0, true},
    };
    TestArea mail{"2", "MAIL", "Mail Area", AREA_ACTIVE | AREA_NETMAIL, {}};
    mail.letters = {
        {"Fred", "You", "hello", "mail 0", 1, 0, true},
        {"Gina", "You", "again", "mail 1", 2, 0, true},
    };
    s.areas = {echo, mail};
    return s;
}

class ServiceTest : public ::testing::Test {
  protected:
    ServiceTest() {
        for (const char* sub : {"down", "up", "inf", "packet", "reply", "work", "downwork",
                                "upwork", "infwork", "service"})
            std::filesystem::create_directory(dir_ / sub);
        setDir(Opt::packet, "packet");
        setDir(Opt::reply, "reply");
        setDir(Opt::inf, "inf");
        setDir(Opt::work, "work");
        setDir(Opt::downwork, "downwork");
        setDir(Opt::upwork, "upwork");
        setDir(Opt::infwork, "infwork");
        previous_ = installOptions(&options_);
        testService() = twoAreaService();
        dir_.write("service/" + std::string(TEST_MARKER), "");
        mgr_ = std::make_unique<MailManager>(kTestFormats, options_);
        mgr_->setReplyPacker(&packer_);
    }

    ~ServiceTest() override {
        letters_.reset();
        mgr_.reset();
        installOptions(previous_);
        std::filesystem::current_path(start_);
        testService() = TestService();
    }

    void setDir(Opt id, const std::string& sub) { options_.set(id, (dir_ / sub).string().c_str()); }

    std::string servicePath() const { return (dir_ / "service").string(); }

    // Opens the service directory through the manager and fails the test when it does not
    // open.
    void openService() { ASSERT_TRUE(mgr_->openFile(servicePath(), false)) << mgr_->errorText(); }

    AreaList& areas() { return *mgr_->areaList(); }

    LetterList& openArea(int area) {
        areas().setCurrent(area);
        letters_ = areas().openLetters();
        return *letters_;
    }

    std::filesystem::path start_ = std::filesystem::current_path();
    TempDir dir_;
    Options options_;
    Options* previous_ = nullptr;
    FakePacker packer_;
    std::unique_ptr<MailManager> mgr_;
    std::unique_ptr<LetterList> letters_;
};

}  // namespace tessa::test
