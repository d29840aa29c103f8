// Key records: every name key and lastkey give reads back as the same key in both languages, the
// normalising rules, and the buffer's growth and overwrite rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine.h"
#include "objects/global_lock.h"
#include "primitives/keyboard.h"

namespace qm {
namespace {

class KeyNames : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(engine.start(GetParam(), error)) << error;
    }
    Engine engine;
};

// Every record a window can give, normalised as the keyboard keeps it.
std::vector<KeyRecord> everyKey() {
    std::vector<KeyRecord> keys;
    std::vector<std::uint16_t> specials;
    for (std::uint16_t n = skF1; n <= skEsc; ++n)
        if (n != 74 && n != 78) specials.push_back(n);
    const std::vector<std::uint8_t> characters = {'a', 'A', '1', ' ', '#', 1, 26, 0xE8 /* c caron */, 0xC8 /* C caron */};
    for (std::uint8_t shifts = 0; shifts < 8; ++shifts)
        for (bool release : {false, true}) {
            for (std::uint16_t s : specials) keys.push_back({release, s, shifts, 0});
            for (std::uint8_t c : characters) {
                // Ctrl with a letter types its control character; no keyboard gives the letter with Ctrl.
                if ((shifts & ksCtrl) && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) continue;
                keys.push_back(normaliseKey({release, skNone, shifts, c}));
            }
        }
    return keys;
}

TEST_P(KeyNames, EveryNameReadsBackAsItsKey) {
    for (const KeyRecord& k : everyKey()) {
        const std::string name = keyName(k);
        KeyRecord back;
        ASSERT_TRUE(parseKeyName(name, back)) << name;
        // Shift with a plain character is not named (the character shows it), so it cannot come back.
        KeyRecord expected = k;
        if (k.special == skNone && !(k.shifts & (ksCtrl | ksAlt))) expected.shifts &= static_cast<std::uint8_t>(~ksShift);
        EXPECT_EQ(back, expected) << name;
    }
}

TEST_P(KeyNames, NoNameForWhatIsNoKey) {
    KeyRecord k;
    for (const char* bad : {"", "ab", "ctrl.", "off.", "f13", "nokey"}) EXPECT_FALSE(parseKeyName(bad, k)) << bad;
}

INSTANTIATE_TEST_SUITE_P(Languages, KeyNames, ::testing::Values("english", "czech"));

TEST(KeyRecords, Normalising) {
    const struct {
        KeyRecord in, out;
    } cases[] = {
        {{false, skNone, ksCtrl, 1}, {false, skNone, 0, 1}},                     // Ctrl+A: the code says Ctrl
        {{false, skNone, ksCtrl | ksAlt, 1}, {false, skNone, ksAlt, 1}},
        {{false, skNone, ksShift, 'A'}, {false, skNone, 0, 'A'}},                // a capital with Shift alone
        {{false, skNone, ksShift | ksAlt, 'A'}, {false, skNone, ksShift | ksAlt, 'A'}},
        {{false, skNone, ksAlt, 'a'}, {false, skNone, ksAlt, 'A'}},              // small with a modifier
        {{false, skNone, ksShift, 0xE8}, {false, skNone, ksShift, 0xC8}},
        {{false, skNone, 0, 'a'}, {false, skNone, 0, 'a'}},
        {{false, skNone, ksShift, '1'}, {false, skNone, ksShift, '1'}},
        {{false, skF1, ksCtrl | ksShift, 0}, {false, skF1, ksCtrl | ksShift, 0}},  // special keys keep theirs
    };
    for (const auto& c : cases) EXPECT_EQ(normaliseKey(c.in), c.out) << int(c.in.ch) << " " << int(c.in.shifts);
}

TEST(KeyRecords, Forms) {
    EXPECT_EQ(keyCode({false, skF1, 0, 0}), -59);
    EXPECT_EQ(keyCode({false, skDelete, 0, 0}), -83);
    EXPECT_EQ(keyCode({false, skEnter, 0, 0}), 13);
    EXPECT_EQ(keyCode({false, skNone, 0, 0xE8}), 0xE8);  // characters are unsigned
    EXPECT_EQ(keyCharacter({false, skEnter, 0, 0}), "\r");
    EXPECT_EQ(keyCharacter({false, skTab, 0, 0}), "\t");
    EXPECT_EQ(keyCharacter({false, skEsc, 0, 0}), "");
}

class Buffer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(engine.start("english", error)) << error;
    }
    Engine engine;
};

TEST_F(Buffer, FullKeepsTheOldestAndOverwritesTheNewest) {
    LockedScope locked;
    Keyboard& k = keyboard();
    for (int i = 0; i < 450; ++i) k.keyEvent({false, skNone, 0, static_cast<std::uint8_t>('0' + i % 10)});
    k.keyEvent({false, skNone, 0, 'z'});
    const std::vector<KeyRecord> kept = k.bufferedKeys();
    ASSERT_EQ(kept.size(), Keyboard::kMaxBuffered);
    EXPECT_EQ(kept.front().ch, '0');
    EXPECT_EQ(kept[398].ch, '0' + 398 % 10);
    EXPECT_EQ(kept.back().ch, 'z');
    k.clearKeys();
    EXPECT_FALSE(k.keyWaiting());
    k.keyEvent({true, skNone, 0, 'a'});  // releases are never buffered
    EXPECT_FALSE(k.keyWaiting());
}

} // namespace
} // namespace qm
