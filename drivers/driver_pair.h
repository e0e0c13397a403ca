// The driver pair of a format whose reply driver reads the packet data of its main driver.
#pragma once

#include <memory>
#include <utility>

#include "core/driver_set.h"

namespace tessa {

// A MAIN driver made from CONTEXT, and a REPLY driver made from the context's manager and that
// main driver; the pair owns both.
template <typename Main, typename Reply>
DriverPair makeDriverPair(const DriverContext& context) {
    DriverPair pair;
    auto main = std::make_unique<Main>(context);
    pair.reply = std::make_unique<Reply>(context.mgr, *main);
    pair.main = std::move(main);
    return pair;
}

}  // namespace tessa
