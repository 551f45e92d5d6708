/*
 * Checks the rules of an ordered list of tags: a repeated name overwrites in place, names compare
 * by case, and a call without a name or value changes nothing yet succeeds. The tests fill a
 * CTagSet through SetTag and flatten its list into pairs, so one comparison covers names, values,
 * order and count. The list and pair classes underneath are then tested directly, null arguments
 * included.
 */
#include "tags/TagSet.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

Pairs Contents(const CStringPairList &list) {
  Pairs pairs;
  for (int32_t i = 0; i < list.Count(); ++i) pairs.emplace_back(list.At(i)->Name(), list.At(i)->Value());
  return pairs;
}

TEST(TagSet, ATagSetAgainKeepsItsPlaceAndTakesTheNewValue) {
  CTagSet tags;
  EXPECT_EQ(tags.SetTag("TT2", "First title"), S_OK);
  EXPECT_EQ(tags.SetTag("TP1", "Artist"), S_OK);
  EXPECT_EQ(tags.SetTag("TT2", "Second title"), S_OK);
  EXPECT_EQ(Contents(tags.Tags()), (Pairs{{"TT2", "Second title"}, {"TP1", "Artist"}}));
}

TEST(TagSet, NamesAreCaseSensitiveAndAnEmptyValueIsKept) {
  CTagSet tags;
  tags.SetTag("TT2", "upper");
  tags.SetTag("tt2", "lower");
  tags.SetTag("TYE", "");
  EXPECT_EQ(Contents(tags.Tags()), (Pairs{{"TT2", "upper"}, {"tt2", "lower"}, {"TYE", ""}}));
}

TEST(TagSet, IgnoresCallsWithoutANameOrValueAndStillSucceeds) {
  struct Case {
    const char *name;
    const char *value;
  } cases[] = {{"", "value"}, {nullptr, "value"}, {"TT2", nullptr}};
  CTagSet tags;
  tags.SetTag("TP1", "Artist");
  // Comparing after each call ties a wrongly added entry to its own case, and the TP1 entry shows
  // that existing tags survive.
  for (const Case &c : cases) {
    EXPECT_EQ(tags.SetTag(c.name, c.value), S_OK);
    EXPECT_EQ(Contents(tags.Tags()), (Pairs{{"TP1", "Artist"}}));
  }
}

TEST(StringPairList, LooksUpByIndexAndNameWithinBounds) {
  CStringPairList list;
  EXPECT_TRUE(list.Set("A", "1"));
  EXPECT_TRUE(list.Set("B", "2"));
  EXPECT_EQ(list.At(-1), nullptr);
  EXPECT_EQ(list.At(list.Count()), nullptr);
  // Pointers are compared, so the name lookup must return the very entry the index gives, not an
  // equal one.
  EXPECT_EQ(list.FindByName("B"), list.At(1));
  EXPECT_EQ(list.FindByName("C"), nullptr);
  EXPECT_EQ(list.FindByName(nullptr), nullptr);
  EXPECT_FALSE(list.Set(nullptr, "3"));
  EXPECT_EQ(list.Count(), 2);
}

TEST(StringPair, TextsAreNeverNull) {
  CStringPair pair;
  EXPECT_STREQ(pair.Name(), "");
  EXPECT_STREQ(pair.Value(), "");
  std::string source = "TT2";
  pair.SetName(source.c_str());
  source[0] = 'X';  // the pair holds a copy
  EXPECT_STREQ(pair.Name(), "TT2");
  pair.SetName(nullptr);
  EXPECT_STREQ(pair.Name(), "");
}

}  // namespace
