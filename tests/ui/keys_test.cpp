// The meta forms of the Alt keys: Alt keys on a byte terminal, typed characters on a UTF-8 one.
#include "ui/keys.h"

#include <gtest/gtest.h>

namespace tessa {
namespace {

struct MetaCase {
    int code;
    int byteTerminal;  // the key on a byte terminal
};
const MetaCase kMetaCases[] = {
    {0xE4, key::Shell},
    {0xC4, key::Shell},
    {0xF0, key::UserProgram},
    {0xF1, key::ServiceList},
    {0xF8, key::Exit},
    {0xD8, key::Exit},
    {0xE1, 0},
    {0x64, 0},
    {0xA4, 0},
};

TEST(KeysTest, MetaFormsAreAltKeysOnlyOnByteTerminals) {
    for (const MetaCase& c : kMetaCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(key::metaAltKey(c.code, false), c.byteTerminal);
        EXPECT_EQ(key::metaAltKey(c.code, true), 0);
    }
}

}  // namespace
}  // namespace tessa
