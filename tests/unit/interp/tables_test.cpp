// Name tables: the code ranges they cover, replacing entries and the chain order.
#include <gtest/gtest.h>

#include "interp/name_codes.h"
#include "interp/tables.h"

namespace qm {
namespace {

// Probe bumps a counter shared with the test in its destructor, so a test can see exactly when the
// table deletes an entry it owns.
class Probe : public tTabDesc {
public:
    Probe(int32_t code, int* deaths) : tTabDesc(code), m_deaths(deaths) {}
    ~Probe() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// Codes come back in chain order, starting at chainHead and following chainNext.
std::vector<int32_t> chainCodes(const tLogoTab& t) {
    std::vector<int32_t> v;
    for (tTabDesc* e = t.chainHead(); e; e = e->chainNext) v.push_back(e->nameCode);
    return v;
}

// Expected bounds, traced: code 10 in an empty table gives 1..513. Code 2000 raises high to
// exactly 2000, and 2100 then lifts it to 2512. In u, 5000 gives low 4744, 4500 lowers it to 4232,
// and 100 sets it to 100.
TEST(Tables, CoverageGrowsInSteps) {
    int deaths = 0;
    tLogoTab t;
    t.add(new Probe(10, &deaths));
    EXPECT_EQ(t.low(), 1);
    EXPECT_EQ(t.high(), 513);
    t.add(new Probe(2000, &deaths));
    EXPECT_EQ(t.high(), 2000);
    t.add(new Probe(2100, &deaths));
    EXPECT_EQ(t.high(), 2512);
    tLogoTab u;
    u.add(new Probe(5000, &deaths));
    EXPECT_EQ(u.low(), 4744);
    u.add(new Probe(4500, &deaths));
    EXPECT_EQ(u.low(), 4232);
    u.add(new Probe(100, &deaths));
    EXPECT_EQ(u.low(), 100);
    for (int32_t c : {10, 2000, 2100}) EXPECT_NE(t.FindEntry(c), nullptr);
    for (int32_t c : {5000, 4500, 100}) EXPECT_NE(u.FindEntry(c), nullptr);
    // An uncovered code inside the range, a negative one and a huge one all return null.
    EXPECT_EQ(t.FindEntry(11), nullptr);
    EXPECT_EQ(t.FindEntry(-5), nullptr);
    EXPECT_EQ(t.FindEntry(1 << 30), nullptr);
}

TEST(Tables, ReplacingDestroysTheOldEntryAndMovesToTheEnd) {
    int deaths = 0;
    {
        tLogoTab t;
        t.add(new Probe(3, &deaths));
        t.add(new Probe(4, &deaths));
        // Re-adding code 3 deletes the first Probe and moves code 3 behind 4.
        t.add(new Probe(3, &deaths));
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(chainCodes(t), (std::vector<int32_t>{4, 3}));
        EXPECT_TRUE(t.removeIfPresent(4));
        EXPECT_FALSE(t.removeIfPresent(4));
        EXPECT_EQ(deaths, 2);
        // Unlike removeIfPresent, remove throws for an absent code.
        EXPECT_THROW(t.remove(4), eLogoException);
    }
    // The table's destructor deletes the last entry left, code 3.
    EXPECT_EQ(deaths, 3);
}

TEST(Tables, CodesBelowOneAndDirectCodes) {
    int deaths = 0;
    tLogoTab t;
    try {
        t.add(new Probe(0, &deaths));
        FAIL();
    } catch (eLogoException& e) {
        EXPECT_EQ(e.code, erInternLogoTab);
    }
    // "#n" codes are kept aside: a table holding one does not grow to reach it.
    int32_t direct = kDirectCodeBase + 5;
    t.add(new Probe(direct, &deaths));
    t.add(new Probe(7, &deaths));
    EXPECT_NE(t.FindEntry(direct), nullptr);
    // The direct code is found, yet the covered range stays at most 1024 wide.
    EXPECT_LE(t.high() - t.low(), 1024);
    EXPECT_EQ(chainCodes(t), (std::vector<int32_t>{direct, 7}));
}

TEST(Tables, EraseAllKeepsSystemEntries) {
    int deaths = 0;
    tLogoTab t;
    g_systemDefinitions = true;
    t.add(new Probe(1, &deaths));
    // The flag is global, so it is reset before other entries are added. EraseAll(3) then drops
    // only code 2.
    g_systemDefinitions = false;
    t.add(new Probe(2, &deaths));
    t.add(new Probe(3, &deaths));
    t.EraseAll(3);
    EXPECT_EQ(chainCodes(t), (std::vector<int32_t>{1, 3}));
}

} // namespace
} // namespace qm
