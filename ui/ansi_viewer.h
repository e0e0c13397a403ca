// The ANSI view: a bulletin or a letter with ANSI colour sequences shown as a coloured picture
// that scrolls, searches and can be replayed as an animation.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/options.h"

#include "ui/ansi_picture.h"
#include "ui/state_view.h"
#include "ui/window.h"

namespace tessa {

class Interface;

// Everything of an open file up to its first Ctrl-Z (where DOS text ended, so SAUCE records
// stay hidden), at most LIMIT bytes.
std::string readAnsiFile(std::FILE* file, std::size_t limit);

class AnsiViewer : public StateView {
  public:
    AnsiViewer(Interface& ui, Options& store);
    ~AnsiViewer() override;

    // Shows TEXT with TITLE in the ANSI view and returns when the user has left it.
    void showText(std::string text, std::string title, bool latin1);

    void open(bool fromList) override;
    void close() override;
    KeyResult handleKey(int key) override;
    void resetSearch() override;
    void searchNext(std::string_view text) override;
    // 0 found, 1 no further match, 2 stopped by a key.
    int search(std::string_view pattern);

    const AnsiPicture* picture() const { return picture_.get(); }
    int top() const { return top_; }

  private:
    void drawHeader(const char* prefix);
    void drawRow(int row);
    void drawAll();
    void animate();

    Interface& ui_;
    Options& store_;
    std::string text_;
    std::string title_;
    bool latin1_ = false;
    int top_ = 0;
    int searchLine_ = -1, foundLine_ = -1;
    std::vector<unsigned char> marks_;
    int textHeight_ = 0;
    std::unique_ptr<Window> headerWindow_, textWindow_;
    std::unique_ptr<AnsiPicture> picture_;
};

}  // namespace tessa
