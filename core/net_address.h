// Network addresses of letters: Fidonet zone:net/node.point numbers or an Internet address text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessa {

// A sender's or recipient's address. Fidonet formats use the four numbers, Internet formats the
// text. A new address is all zero without a text; copies duplicate the text.
class NetAddress {
  public:
    NetAddress() = default;

    void setNumbers(unsigned zone, unsigned net, unsigned node, unsigned point);

    // Reads TEXT as "zone:net/node.point". When at least zone, net and node are there, the
    // numbers are stored (point 0 when it is missing) and the text is left as it was. Otherwise
    // TEXT (null included) replaces the text and the numbers stay, except that null also sets
    // all four to 0. A NUL ends TEXT.
    void set(const char* text);
    void set(std::string_view text);

    // With AS_TEXT: the text when it is set and not empty, else nothing. Without: "z:n/f" when
    // point is 0, else "z:n/f.p"; nothing when all four numbers are 0.
    std::optional<std::string> format(bool asText) const;

    unsigned zone() const { return zone_; }
    unsigned net() const { return net_; }
    unsigned node() const { return node_; }
    unsigned point() const { return point_; }
    // The address text; null when there is none.
    const char* text() const { return text_ ? text_->c_str() : nullptr; }

    // True when zone, net and node are not all 0 (the address has a Fidonet form).
    bool isNumeric() const { return zone_ != 0 || net_ != 0 || node_ != 0; }

    bool operator==(const NetAddress&) const = default;

  private:
    unsigned zone_ = 0;
    unsigned net_ = 0;
    unsigned node_ = 0;
    unsigned point_ = 0;
    std::optional<std::string> text_;
};

// The numbers of "zone:net/node.point" at the start of TEXT as "%u:%u/%u.%u" would read them:
// blanks may stand before each number, anything may follow the last one read. The result holds
// how many numbers were read (0 to 4) and their values; a sign or a number that does not fit in
// 32 bits stops the reading.
struct ScannedAddress {
    int count = 0;
    unsigned numbers[4] = {0, 0, 0, 0};
};
ScannedAddress scanAddress(std::string_view text);

}  // namespace tessa
