#include "codec/HuffmanACPairLists.h"
#include "codec/HuffmanCodec.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Every L-bit pattern begins with exactly one code of the table: the code is
// complete and prefix-free (checked here bit pattern by bit pattern, not via
// the lookup the table built).
template <int N, int L>
void expectCompletePrefixCode(HuffmanCodec<N, L> const& t, const char* name)
{
    std::vector<int> owners(1 << L, 0);
    for (int s = 0; s <= (1 << N); ++s) {
        uint32_t l = t.length[s];
        if (l < 1 || l > static_cast<uint32_t>(L))
            continue;
        for (uint32_t pattern = 0; pattern < (1u << L); ++pattern)
            if ((pattern & ((1u << l) - 1)) == t.code[s])
                ++owners[pattern];
    }
    for (uint32_t pattern = 0; pattern < (1u << L); ++pattern) {
        ASSERT_EQ(owners[pattern], 1) << name << " pattern " << pattern;
        ASSERT_NE(t.lookup[pattern], -1) << name;
    }
}

int pairSymbol(int run, int level) { return ((level & 0xFF) << 4) | (run - 1); }

} // namespace

TEST(HuffmanTables, DCDifferenceExamples)
{
    struct Case {
        int symbol;
        uint32_t code, length;
    } cases[] = {{0, 1, 1}, {255, 0, 3}, {23, 802, 10}, {24, 778, 13}, {140, 4490, 13}, {256, 10, 5}};
    for (auto const& c : cases) {
        EXPECT_EQ(g_deltaDCQ2.code[c.symbol], c.code) << c.symbol;
        EXPECT_EQ(g_deltaDCQ2.length[c.symbol], c.length) << c.symbol;
    }
    EXPECT_EQ(g_deltaDCQ2.lookup[1], 0);
    EXPECT_EQ(g_deltaDCQ2.lookup[0], 255);
    EXPECT_EQ(g_deltaDCQ2.lookup[10], 256);
}

TEST(HuffmanTables, CountAndPairExamples)
{
    EXPECT_EQ(g_numCoefs_intra[2].code[0], 0u);
    EXPECT_EQ(g_numCoefs_intra[2].length[0], 1u);
    EXPECT_EQ(g_numCoefs_intra[8].code[0], 1u);
    EXPECT_EQ(g_numCoefs_intra[8].length[0], 1u);
    for (int q = 2; q <= 14; ++q) {
        EXPECT_EQ(g_numCoefs_intra[q].length[16], 0u) << q;
        for (int v : g_numCoefs_intra[q].lookup)
            EXPECT_NE(v, 16) << q;
    }
    struct Case {
        int q, symbol;
        uint32_t code, length;
    } cases[] = {{8, 16, 0, 2}, {8, 4080, 7, 3}, {8, 32, 1, 4}, {8, 4064, 6, 4}, {8, 17, 3, 4}, {8, 4081, 13, 4},
                 {2, 16, 3, 3}, {2, 4080, 5, 3}, {2, 32, 14, 4}, {2, 4064, 6, 4}, {2, 17, 4, 4}, {2, 4081, 8, 4},
                 {2, 656, 42015, 18}};
    for (auto const& c : cases) {
        EXPECT_EQ(g_ACPair_intra[c.q].code[c.symbol], c.code) << c.q << " " << c.symbol;
        EXPECT_EQ(g_ACPair_intra[c.q].length[c.symbol], c.length) << c.q << " " << c.symbol;
    }
}

TEST(HuffmanTables, EveryBuiltTableIsACompletePrefixCode)
{
    expectCompletePrefixCode(g_deltaDCQ2, "DC");
    for (int q = 2; q <= 14; ++q) {
        expectCompletePrefixCode(g_numCoefs_intra[q], "count");
        expectCompletePrefixCode(g_ACPair_intra[q], "pair");
    }
}

TEST(HuffmanTables, UnbuiltEntriesStayZero)
{
    for (int q : {0, 1, 15}) {
        for (int s = 0; s <= 16; ++s)
            EXPECT_EQ(g_numCoefs_intra[q].length[s] | g_numCoefs_intra[q].code[s], 0u);
        for (int v : g_numCoefs_intra[q].lookup)
            EXPECT_EQ(v, 0);
        for (int s = 0; s <= 4096; ++s)
            ASSERT_EQ(g_ACPair_intra[q].length[s] | g_ACPair_intra[q].code[s], 0u);
        for (int v : g_ACPair_intra[q].lookup)
            ASSERT_EQ(v, 0);
    }
}

// The run/level lists against what the stream format fixes for each Q.
TEST(HuffmanTables, RunLevelListsMatchTheirFormat)
{
    struct Format {
        int q, pairs, escapeCode, escapeLength, shortest;
        std::set<int> runs;
        int lo1, hi1, lo2, hi2;
    } formats[] = {
        {2, 171, 31, 6, 3, {1, 2, 3, 4, 5, 6, 7, 9}, -42, 40, -51, 26},
        {3, 168, 25, 6, 3, {1, 2, 3, 4, 5, 6, 7, 9}, -38, 37, -34, 17},
        {4, 164, 52, 6, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -32, 36, -26, 36},
        {5, 161, 29, 7, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -25, 29, -21, 30},
        {6, 130, 107, 7, 2, {1, 2, 3, 4, 5, 6, 7, 9}, -21, 24, -17, 25},
        {7, 131, 1, 7, 2, {1, 2, 3, 4, 5, 6, 7, 9}, -20, 20, -20, 21},
        {8, 129, 34, 7, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -17, 18, -18, 19},
        {9, 124, 83, 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -16, 16, -16, 18},
        {10, 120, 246, 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -14, 14, -14, 17},
        {11, 113, 97, 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -13, 13, -14, 18},
        {12, 109, 42, 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -12, 12, -13, 14},
        {13, 100, 238, 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -11, 11, -12, 15},
        {14, 95, 222, 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -10, 10, -11, 14},
    };
    const int (*lists[])[3] = {g_ACPair_Q2, g_ACPair_Q3, g_ACPair_Q4, g_ACPair_Q5, g_ACPair_Q6,
                               g_ACPair_Q7, g_ACPair_Q8, g_ACPair_Q9, g_ACPair_Q10, g_ACPair_Q11,
                               g_ACPair_Q12, g_ACPair_Q13, g_ACPair_Q14};
    for (auto const& f : formats) {
        const int (*list)[3] = lists[f.q - 2];
        EXPECT_EQ(list[0][0], 4096);
        EXPECT_EQ(list[0][1], f.escapeCode);
        EXPECT_EQ(list[0][2], f.escapeLength);
        std::set<int> runs;
        std::map<int, std::set<int>> levelsByRun;
        int count = 0, minLength = 99, maxLength = 0;
        for (int i = 1; list[i][2] != 0; ++i, ++count) {
            int s = list[i][0], run = (s & 15) + 1, level = static_cast<signed char>(s >> 4);
            ASSERT_NE(level, 0);
            runs.insert(run);
            levelsByRun[run].insert(level);
            minLength = std::min(minLength, list[i][2]);
            maxLength = std::max(maxLength, list[i][2]);
        }
        EXPECT_EQ(count, f.pairs) << f.q;
        EXPECT_EQ(runs, f.runs) << f.q;
        EXPECT_EQ(minLength, f.shortest) << f.q;
        EXPECT_EQ(maxLength, 12) << f.q;
        EXPECT_EQ(*levelsByRun[1].begin(), f.lo1) << f.q;
        EXPECT_EQ(*levelsByRun[1].rbegin(), f.hi1) << f.q;
        EXPECT_EQ(*levelsByRun[2].begin(), f.lo2) << f.q;
        EXPECT_EQ(*levelsByRun[2].rbegin(), f.hi2) << f.q;
    }
    // Q 2: run 1 lacks -41; run 2 is -51, -19, -14..-1, 1..18 and 26.
    std::set<int> run2;
    for (int i = 1; g_ACPair_Q2[i][2] != 0; ++i) {
        EXPECT_NE(g_ACPair_Q2[i][0], pairSymbol(1, -41));
        if ((g_ACPair_Q2[i][0] & 15) == 1)
            run2.insert(static_cast<signed char>(g_ACPair_Q2[i][0] >> 4));
    }
    std::set<int> expected = {-51, -19, 26};
    for (int l = -14; l <= 18; ++l)
        if (l)
            expected.insert(l);
    EXPECT_EQ(run2, expected);
}

TEST(HuffmanTables, RegeneratingTheRunLevelListsGivesTheCommittedHeader)
{
    std::string root = ZEL_TEST_SOURCE_DIR;
    auto result = zeltest::run({"python3", root + "/tools/gen-acpair-tables"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, zeltest::readFile(root + "/Source/codec/HuffmanACPairLists.h"));
}

TEST(HuffmanTables, LookupFromAListWithoutEscape)
{
    // Without an escape triple first, unlisted symbols have no code.
    const int list[][3] = {{0, 0, 1}, {1, 1, 2}, {2, 3, 2}, {0, 0, 0}};
    HuffmanCodec<2, 3> t{};
    t.generateLookupTable(list);
    EXPECT_EQ(t.length[3], 0u);
    EXPECT_EQ(t.length[4], 0u);
    const int expected[8] = {0, 1, 0, 2, 0, 1, 0, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t.lookup[i], expected[i]) << i;
}
