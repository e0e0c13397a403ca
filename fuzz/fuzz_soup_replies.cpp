// Fuzzes the reading of SOUP reply packets: the input is a 2-byte length of REPLIES, REPLIES,
// then one message file read in the form of every usable REPLIES line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/soup/soup_messages.h"
#include "drivers/soup/soup_reply_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::soup;
    if (size < 2 || size > 1 << 20) return 0;
    std::size_t repliesSize = data[0] | static_cast<std::size_t>(data[1]) << 8;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (repliesSize > rest.size()) repliesSize = rest.size();
    std::string_view messages = rest.substr(repliesSize);
    for (const RepliesLine& line : parseRepliesFile(rest.substr(0, repliesSize))) {
        for (const Locator& message : scanMessageFile(messages, line.messageType, ' ')) {
            IncomingReply reply =
                parseReplyMessage(messages.substr(message.offset, message.length), line.mail, true);
            if (reply.text.size() > message.length) __builtin_trap();
        }
    }
    return 0;
}
