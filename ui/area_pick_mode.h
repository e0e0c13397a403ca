// Which areas the area picker offers.
#pragma once

namespace tessa {

enum class PickMode {
    Netmail,  // only netmail and e-mail areas
    Any,      // every area that takes letters
};

}  // namespace tessa
