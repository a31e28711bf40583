/*
 * Checks how the text of a configuration reply becomes SDK ids and a mode, and how the outgoing
 * form and addresses are built. The ConfigReply tables call the parsing functions directly, with
 * no engine, and print the quoted input when a row fails. Ids are separated by "#", and an
 * interstitial reply adds a mode after "~". The ConfigForm tests read their results from the
 * fixture's engine instead.
 */
#include "ads/engine/AdConfigReply.h"
#include "ads/support/EngineFixture.h"
#include "platform/services/HttpClient.h"

using namespace sk;
using namespace sktest;
using sk::SdkId;

namespace {

TEST(ConfigReply, IntegerPieces) {
    struct Case {
        const char* piece;
        std::optional<int32_t> value;
    };
    // White space around the number is dropped but not inside it, so " 6 " reads as 6 while "3 4"
    // and "- 3" read as nothing. A value outside int32_t, such as 2147483648, also gives nothing;
    // it neither wraps nor clamps.
    const Case cases[] = {
        {"3", 3},
        {" 6 ", 6},
        {"\t-4\r\n", -4},
        {"+7", 7},
        {"0003", 3},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"x", std::nullopt},
        {"3x", std::nullopt},
        {"3 4", std::nullopt},
        {"- 3", std::nullopt},
        {"+", std::nullopt},
        {"3.0", std::nullopt},
        {"0x3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readSdkInteger(c.piece), c.value) << '"' << c.piece << '"';
    }
}

TEST(ConfigReply, ListGrammar) {
    struct Case {
        const char* body;
        std::vector<SdkId> list;
        bool complete;
    };
    const Case cases[] = {
        {"3#6#4", ids({3, 6, 4}), true},
        {"3", ids({3}), true},
        {"", ids({}), false},         // one empty piece, which does not read
        {"3#4#", ids({3, 4}), false}, // the trailing empty piece ends the list
        {"3#x#4", ids({3}), false},
        {"3 # 6", ids({3, 6}), true},
        {"#3", ids({}), false},
        {"3,6", ids({}), false}, // "#" is the only separator
        {"3~1", ids({}), false},
    };
    for (const Case& c : cases) {
        std::vector<SdkId> list = ids({9}); // the list is only appended to
        const std::string problem = appendSdkIdList(c.body, list);
        std::vector<SdkId> expected = ids({9});
        expected.insert(expected.end(), c.list.begin(), c.list.end());
        EXPECT_EQ(list, expected) << '"' << c.body << '"';
        // Problem text means reading stopped early, yet the ids before that point stay: "3#x#4"
        // leaves 9, 3 and a message.
        EXPECT_EQ(problem.empty(), c.complete) << '"' << c.body << '"';
    }
}

TEST(ConfigReply, ListsStopAtTheirLengthCap) {
    std::string body = "3";
    // One "3" plus 999 repeats make 1000 pieces, far beyond the cap of 64.
    for (int i = 1; i < 1000; ++i) {
        body += "#3";
    }
    std::vector<SdkId> list;
    EXPECT_EQ(appendSdkIdList(body, list), "the list is full at 64 ids; piece 65 and the rest are ignored");
    EXPECT_EQ(list.size(), kMaxSdkListLength);

    // The cap counts what the list already holds.
    std::vector<SdkId> nearlyFull(kMaxSdkListLength - 1, SdkId::UnitSdk);
    // The list starts with 63 ids, so the 3 takes the last place and the 6 is dropped; the last
    // element is therefore still UnitSdk.
    EXPECT_FALSE(appendSdkIdList("3#6", nearlyFull).empty());
    EXPECT_EQ(nearlyFull.size(), kMaxSdkListLength);
    EXPECT_EQ(nearlyFull.back(), SdkId::UnitSdk);

    std::vector<SdkId> inter;
    int32_t mode = 1;
    // An overfull list is reported but does not keep the mode behind "~" from being read.
    EXPECT_FALSE(parseInterstitialReply(body + "~2", inter, mode).empty());
    EXPECT_EQ(inter.size(), kMaxSdkListLength);
    EXPECT_EQ(mode, 2);
}

TEST(ConfigReply, InterstitialGrammar) {
    struct Case {
        const char* body;
        std::vector<SdkId> list;
        int32_t mode; ///< the value after parsing, starting from 1
    };
    // The list is filled only when a mode can be read. In "3#4~x" the x is no integer, so the good
    // ids before it are not taken either.
    const Case cases[] = {
        {"3#4~2", ids({3, 4}), 2},
        {"3~1~2", ids({3}), 2}, // mode after the last "~", list before the first
        {"3", ids({}), 3},      // the whole body is the mode
        {"3#4", ids({}), 1},    // neither changes
        {"~1", ids({}), 1},
        {"3#4~", ids({}), 1}, // empty mode: unchanged, list empty even though well
                              // formed
        {"3#4~x", ids({}), 1},
        {"3#x~2", ids({3}), 2},
        {" 3 # 6 ~ 2 ", ids({3, 6}), 2},
        {"", ids({}), 1},
    };
    for (const Case& c : cases) {
        std::vector<SdkId> list;
        int32_t mode = 1;
        parseInterstitialReply(c.body, list, mode);
        EXPECT_EQ(list, c.list) << '"' << c.body << '"';
        EXPECT_EQ(mode, c.mode) << '"' << c.body << '"';
    }
}

class ConfigForm : public EngineFixture {};

TEST_F(ConfigForm, SevenFieldsInOrderWithEmptyValuesKept) {
    // Left unescaped, this value would put a second AppId field into the body.
    engine->deviceId = "d&AppId=1";
    engine->versionName = "1.0 beta";
    engine->language = "ChineseSimplified";
    engine->model = "Pixel=7";
    engine->osVersion.clear();
    engine->appname.clear();
    const std::string body = encodeForm(engine->configurationForm());
    EXPECT_EQ(body, "id=d%26AppId%3D1&AppId=7856&appver=1.0%20beta&osver=&model=Pixel%3D7&appname=&"
                    "language=ChineseSimplified");
}

TEST_F(ConfigForm, AddressesComeFromSettings) {
    EXPECT_EQ(engine->serverAddress("/sdk/banner.aspx"), "http://127.0.0.1:8077/sdk/banner.aspx");
    // The base ends in a slash and the next path begins with one; the join keeps a single slash,
    // and adds one when the path has none. A full address passes through unchanged.
    rt.settings().set("adconfig.base-url", "https://ads.example.test/");
    EXPECT_EQ(engine->serverAddress("/sdk/inter.aspx"), "https://ads.example.test/sdk/inter.aspx");
    EXPECT_EQ(engine->serverAddress("android/jsads1.aspx"), "https://ads.example.test/android/jsads1.aspx");
    EXPECT_EQ(engine->serverAddress("http://other.test/x"), "http://other.test/x");
    EXPECT_EQ(engine->url, "/android/jsads1.aspx");
}

} // namespace
