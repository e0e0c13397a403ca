// Fuzzes the Hippo reply file reader: Post blocks and Join and Resign blocks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/hippo/hippo_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::hippo;
    if (size > 1 << 16) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto file = parseReplyFile(bytes))
        for (const HippoPost& post : file->posts)
            if (post.text.size() > size) __builtin_trap();
    return 0;
}
