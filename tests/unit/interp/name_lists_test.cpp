// The lists of property rows, events and built-in classes: names unique, and every name has its
// words in each built-in dictionary, found the way the engine finds them when it builds its tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "interp/dictionary.h"
#include "interp/event_names.h"
#include "interp/name_codes.h"
#include "interp/property_rows.h"
#include "test_engine.h"

namespace qm {
namespace {

std::string lowerName(const char* name) {
    std::string s(name);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Internal names that two rows share: the same setting of controls and of turtles. The first row
// answers to the name's words; the second is reached only by code that names it.
struct SharedRowName {
    const char* name;
    PropertyRowId first, second;
};
const SharedRowName kSharedRowNames[] = {
    {"xCor", prXCor, prTurtleXCor},
    {"yCor", prYCor, prTurtleYCor},
};

TEST(NameLists, PropertyRowNamesAreUniqueButTheSharedOnes) {
    std::map<std::string, std::vector<int>> rowsOfName;  // dictionary keys ignore case
    for (int r = 0; r < kPropertyRowCount; ++r)
        if (kPropertyRowNames[r][0]) rowsOfName[lowerName(kPropertyRowNames[r])].push_back(r);
    for (const auto& [name, rows] : rowsOfName) {
        if (rows.size() == 1) continue;
        const SharedRowName* shared = nullptr;
        for (const SharedRowName& s : kSharedRowNames)
            if (lowerName(s.name) == name) shared = &s;
        ASSERT_NE(shared, nullptr) << name << " names " << rows.size() << " rows";
        EXPECT_EQ(rows, (std::vector<int>{rowIndex(shared->first), rowIndex(shared->second)})) << name;
    }
    for (const SharedRowName& s : kSharedRowNames) {
        EXPECT_STREQ(propertyRowName(s.first), s.name);
        EXPECT_STREQ(propertyRowName(s.second), s.name);
    }
}

TEST(NameLists, EventAndClassNamesAreUnique) {
    struct List {
        const char* what;
        const char* const* names;
        int count;
    };
    for (const List& list : {List{"event", kEventNames, kEventCount}, List{"class", kClassNames, kClassNameCount}}) {
        std::map<std::string, int> seen;
        for (int i = 0; i < list.count; ++i) {
            ASSERT_TRUE(list.names[i][0]) << list.what << " " << i << " has no name";
            auto [it, fresh] = seen.emplace(lowerName(list.names[i]), i);
            EXPECT_TRUE(fresh) << list.what << " " << list.names[i] << " at " << i << " and " << it->second;
        }
    }
}

TEST(NameLists, SavedRowNumbersBecomeRowsOnlyInsideTheTable) {
    struct Case {
        int64_t index;
        bool isRow;
    };
    for (const Case& c : {Case{0, true}, Case{194, true}, Case{195, false}, Case{-1, false}, Case{1LL << 40, false}}) {
        const std::optional<PropertyRowId> row = propertyRowFromIndex(c.index);
        EXPECT_EQ(row.has_value(), c.isRow) << c.index;
        if (row) {
            EXPECT_EQ(rowIndex(*row), c.index);
        }
    }
}

// Each built-in language: the engine started in it, as a project in that language starts it.
class NameListsInLanguage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(engine.start(GetParam(), error)) << error;
    }
    void TearDown() override { setLanguage("english"); }
    Engine engine;
};

TEST_P(NameListsInLanguage, EveryPropertyRowHasItsWords) {
    for (int r = 0; r < kPropertyRowCount; ++r) {
        const PropertyRowId row = *propertyRowFromIndex(r);
        const char* name = propertyRowName(row);
        const PropertyRow& built = propertyRow(row);
        if (!name[0]) {
            EXPECT_EQ(built.code, 0) << "empty row " << r;
            continue;
        }
        const std::vector<std::string> words = synonyms("dict", name);
        ASSERT_FALSE(words.empty()) << "row " << r << " " << name << " has no dictionary word";
        EXPECT_EQ(built.code, nameCodes().intern(words.front())) << name;
        EXPECT_EQ(built.setter, nameCodes().intern(setterOf(words.front()))) << name;
        // The row's word leads back to this row or to an earlier one that the same word serves
        // (the value of a text box and of a slider share their word).
        const std::optional<PropertyRowId> found = propertyRowOf(built.code);
        ASSERT_TRUE(found.has_value()) << name;
        EXPECT_LE(rowIndex(*found), r) << name;
        const std::vector<int32_t>& theirs = propertyRow(*found).synonyms;
        EXPECT_NE(std::find(theirs.begin(), theirs.end(), built.code), theirs.end()) << name;
    }
}

TEST_P(NameListsInLanguage, EveryEventHasItsWordAndItsOwnCode) {
    const SpecialCodes& special = specialCodes();
    ASSERT_EQ(special.events.size(), static_cast<size_t>(kEventCount));
    std::map<int32_t, const char*> byCode;
    for (int i = 0; i < kEventCount; ++i) {
        const EventId event = static_cast<EventId>(i);
        const std::vector<std::string> words = synonyms("dict", eventName(event));
        ASSERT_FALSE(words.empty()) << eventName(event) << " has no dictionary word";
        const int32_t code = eventCode(event);
        EXPECT_EQ(code, nameCodes().intern(words.front())) << eventName(event);
        EXPECT_EQ(code, special.events[static_cast<size_t>(i)]) << eventName(event);
        // Event codes follow the low range and end at the event limit; codes count from 1, so
        // each limit is the last code of its range.
        EXPECT_GT(code, special.lowRangeLimit) << eventName(event);
        EXPECT_LE(code, special.eventLimit) << eventName(event);
        auto [it, fresh] = byCode.emplace(code, eventName(event));
        EXPECT_TRUE(fresh) << eventName(event) << " has the word of " << it->second;
    }
}

TEST_P(NameListsInLanguage, EveryClassHasItsWords) {
    for (int i = 0; i < kClassNameCount; ++i) {
        const char* name = className(static_cast<ClassNameId>(i));
        const std::vector<std::string> words = synonyms("class", name);
        ASSERT_FALSE(words.empty()) << "class " << name << " has no dictionary word";
        // Every spelling of a class stands for its first word.
        const int32_t first = nameCodes().intern(words.front());
        for (const std::string& w : words) EXPECT_EQ(classNameCode(nameCodes().intern(w)), first) << name << " " << w;
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltInLanguages, NameListsInLanguage, ::testing::Values("english", "czech"));

} // namespace
} // namespace qm
