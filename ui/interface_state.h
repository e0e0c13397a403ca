// The screens of the interface, named apart from the interface so that the parts that only need
// to know a screen (the closing questions) do not take in the whole interface.
#pragma once

#include <cstddef>

namespace tessa {

// The screens of the interface; each has one handler in the interface's table of states.
enum class State {
    None,
    Services,
    Packets,
    Files,
    ReplyManager,
    Areas,
    Bulletins,
    OfflineConfig,
    Letters,
    LetterView,
    AreaPicker,
    AddressBook,
    Taglines,
    AnsiView,
    MimeParts,  // the parts of the letter shown, over the letter view
};
inline constexpr std::size_t kStateCount = static_cast<std::size_t>(State::MimeParts) + 1;

}  // namespace tessa
