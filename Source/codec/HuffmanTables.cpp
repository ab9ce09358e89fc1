#include "codec/HuffmanCodec.h"

#include "codec/HuffmanACPairLists.h"

namespace {

// DC differences: -22..23 have codes of their own, the rest go through the escape.
constexpr int deltaDCQ2TestVideos[48][3] = {
    {256, 10, 5},
    {255, 0, 3},
    {254, 6, 5},
    {253, 46, 6},
    {252, 2, 6},
    {251, 14, 7},
    {250, 26, 7},
    {249, 126, 8},
    {248, 78, 8},
    {247, 90, 8},
    {246, 226, 8},
    {245, 446, 9},
    {244, 442, 9},
    {243, 186, 9},
    {242, 114, 9},
    {241, 34, 9},
    {240, 702, 10},
    {239, 190, 10},
    {238, 826, 10},
    {237, 1010, 10},
    {236, 498, 10},
    {235, 930, 10},
    {234, 290, 10},
    {23, 802, 10},
    {22, 418, 10},
    {21, 370, 10},
    {20, 882, 10},
    {19, 314, 10},
    {18, 206, 10},
    {17, 718, 10},
    {16, 766, 10},
    {15, 254, 10},
    {14, 162, 9},
    {13, 242, 9},
    {12, 58, 9},
    {11, 462, 9},
    {10, 510, 9},
    {9, 98, 8},
    {8, 218, 8},
    {7, 62, 8},
    {6, 50, 7},
    {5, 122, 7},
    {4, 18, 6},
    {3, 30, 6},
    {2, 22, 5},
    {1, 4, 3},
    {0, 1, 1},
    {0, 0, 0},
};

} // namespace

constexpr int g_numCoefs_Q2[18][3] = {{16, 0, 0}, {0, 0, 1}, {1, 7, 3}, {2, 5, 3}, {3, 11, 4}, {4, 25, 5}, {5, 51, 6}, {6, 41, 6}, {7, 9, 6}, {8, 1, 6}, {9, 19, 7}, {10, 83, 7}, {11, 17, 6}, {12, 33, 6}, {13, 49, 6}, {14, 3, 6}, {15, 35, 6}, {0, 0, 0}};
constexpr int g_numCoefs_Q3[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 6, 3}, {2, 4, 3}, {3, 10, 4}, {4, 24, 5}, {5, 18, 6}, {6, 2, 6}, {7, 16, 6}, {8, 114, 7}, {9, 50, 7}, {10, 0, 6}, {11, 8, 6}, {12, 32, 6}, {13, 40, 6}, {14, 34, 6}, {15, 48, 6}, {0, 0, 0}};
constexpr int g_numCoefs_Q4[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 6, 3}, {2, 4, 3}, {3, 10, 4}, {4, 16, 5}, {5, 18, 6}, {6, 34, 6}, {7, 40, 6}, {8, 0, 6}, {9, 114, 7}, {10, 24, 6}, {11, 2, 6}, {12, 8, 6}, {13, 32, 6}, {14, 56, 6}, {15, 50, 7}, {0, 0, 0}};
constexpr int g_numCoefs_Q5[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 6, 3}, {2, 4, 3}, {3, 10, 4}, {4, 0, 5}, {5, 18, 6}, {6, 2, 6}, {7, 24, 6}, {8, 40, 6}, {9, 8, 6}, {10, 56, 6}, {11, 34, 6}, {12, 48, 6}, {13, 114, 7}, {14, 16, 6}, {15, 50, 7}, {0, 0, 0}};
constexpr int g_numCoefs_Q6[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 6, 3}, {2, 4, 3}, {3, 10, 4}, {4, 16, 5}, {5, 50, 6}, {6, 2, 6}, {7, 56, 6}, {8, 40, 6}, {9, 8, 6}, {10, 34, 6}, {11, 24, 6}, {12, 32, 6}, {13, 0, 6}, {14, 82, 7}, {15, 18, 7}, {0, 0, 0}};
constexpr int g_numCoefs_Q7[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 0, 2}, {2, 14, 4}, {3, 10, 4}, {4, 38, 6}, {5, 50, 6}, {6, 34, 6}, {7, 18, 6}, {8, 118, 7}, {9, 54, 7}, {10, 2, 6}, {11, 86, 7}, {12, 70, 7}, {13, 6, 7}, {14, 150, 8}, {15, 22, 8}, {0, 0, 0}};
constexpr int g_numCoefs_Q8[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 0, 2}, {2, 14, 4}, {3, 6, 4}, {4, 42, 6}, {5, 10, 6}, {6, 34, 6}, {7, 18, 6}, {8, 2, 6}, {9, 58, 7}, {10, 122, 7}, {11, 90, 7}, {12, 114, 7}, {13, 50, 7}, {14, 154, 8}, {15, 26, 8}, {0, 0, 0}};
constexpr int g_numCoefs_Q9[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 0, 2}, {2, 14, 4}, {3, 6, 4}, {4, 26, 6}, {5, 10, 6}, {6, 18, 6}, {7, 50, 6}, {8, 34, 6}, {9, 122, 7}, {10, 58, 7}, {11, 106, 7}, {12, 66, 7}, {13, 2, 7}, {14, 170, 8}, {15, 42, 8}, {0, 0, 0}};
constexpr int g_numCoefs_Q10[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 0, 2}, {2, 14, 4}, {3, 6, 4}, {4, 26, 6}, {5, 42, 6}, {6, 50, 6}, {7, 18, 6}, {8, 34, 6}, {9, 122, 7}, {10, 58, 7}, {11, 74, 7}, {12, 10, 7}, {13, 2, 7}, {14, 194, 8}, {15, 66, 8}, {0, 0, 0}};
constexpr int g_numCoefs_Q11[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 6, 3}, {2, 4, 3}, {3, 0, 3}, {4, 26, 6}, {5, 42, 6}, {6, 10, 6}, {7, 50, 6}, {8, 34, 6}, {9, 2, 6}, {10, 122, 7}, {11, 82, 7}, {12, 18, 7}, {13, 58, 8}, {14, 442, 9}, {15, 186, 9}, {0, 0, 0}};
constexpr int g_numCoefs_Q12[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 6, 3}, {2, 4, 3}, {3, 0, 3}, {4, 58, 6}, {5, 26, 6}, {6, 10, 6}, {7, 50, 6}, {8, 18, 6}, {9, 2, 6}, {10, 106, 7}, {11, 98, 7}, {12, 34, 7}, {13, 42, 8}, {14, 426, 9}, {15, 170, 9}, {0, 0, 0}};
constexpr int g_numCoefs_Q13[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 6, 3}, {2, 4, 3}, {3, 0, 3}, {4, 26, 6}, {5, 58, 6}, {6, 10, 6}, {7, 50, 6}, {8, 18, 6}, {9, 2, 6}, {10, 106, 7}, {11, 98, 7}, {12, 34, 7}, {13, 42, 8}, {14, 426, 9}, {15, 170, 9}, {0, 0, 0}};
constexpr int g_numCoefs_Q14[18][3] = {{16, 0, 0}, {0, 1, 1}, {1, 6, 3}, {2, 4, 3}, {3, 0, 3}, {4, 58, 6}, {5, 26, 6}, {6, 42, 6}, {7, 50, 6}, {8, 18, 6}, {9, 2, 6}, {10, 74, 7}, {11, 98, 7}, {12, 34, 7}, {13, 10, 8}, {14, 394, 9}, {15, 138, 9}, {0, 0, 0}};

namespace {

template <int N, int L>
constexpr HuffmanCodec<N, L> built(const int (*list)[3])
{
    HuffmanCodec<N, L> table{};
    table.generateLookupTable(list);
    return table;
}

template <int N, int L>
struct TablesByQ {
    HuffmanCodec<N, L> byQ[16];
};

template <int N, int L>
constexpr TablesByQ<N, L> builtByQ(const int (*const (&lists)[13])[3])
{
    TablesByQ<N, L> t{};
    for (int q = 2; q <= 14; ++q)
        t.byQ[q].generateLookupTable(lists[q - 2]);
    return t;
}

constexpr const int (*kCountLists[13])[3] = {
    g_numCoefs_Q2, g_numCoefs_Q3, g_numCoefs_Q4, g_numCoefs_Q5, g_numCoefs_Q6,
    g_numCoefs_Q7, g_numCoefs_Q8, g_numCoefs_Q9, g_numCoefs_Q10, g_numCoefs_Q11,
    g_numCoefs_Q12, g_numCoefs_Q13, g_numCoefs_Q14};
constexpr const int (*kPairLists[13])[3] = {
    g_ACPair_Q2, g_ACPair_Q3, g_ACPair_Q4, g_ACPair_Q5, g_ACPair_Q6,
    g_ACPair_Q7, g_ACPair_Q8, g_ACPair_Q9, g_ACPair_Q10, g_ACPair_Q11,
    g_ACPair_Q12, g_ACPair_Q13, g_ACPair_Q14};

constexpr auto kCountTables = builtByQ<4, 9>(kCountLists);
constexpr auto kPairTables = builtByQ<12, 12>(kPairLists);

} // namespace

constexpr DeltaDCCodec g_deltaDCQ2 = built<8, 10>(deltaDCQ2TestVideos);
constexpr CoefCountCodec g_numCoefs_intra[16] = {kCountTables.byQ[0], kCountTables.byQ[1], kCountTables.byQ[2], kCountTables.byQ[3], kCountTables.byQ[4], kCountTables.byQ[5], kCountTables.byQ[6], kCountTables.byQ[7], kCountTables.byQ[8], kCountTables.byQ[9], kCountTables.byQ[10], kCountTables.byQ[11], kCountTables.byQ[12], kCountTables.byQ[13], kCountTables.byQ[14], kCountTables.byQ[15]};
constexpr ACPairCodec g_ACPair_intra[16] = {kPairTables.byQ[0], kPairTables.byQ[1], kPairTables.byQ[2], kPairTables.byQ[3], kPairTables.byQ[4], kPairTables.byQ[5], kPairTables.byQ[6], kPairTables.byQ[7], kPairTables.byQ[8], kPairTables.byQ[9], kPairTables.byQ[10], kPairTables.byQ[11], kPairTables.byQ[12], kPairTables.byQ[13], kPairTables.byQ[14], kPairTables.byQ[15]};
constexpr HuffInitializer g_huffInitializer;
