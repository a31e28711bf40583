/*
 * Checks the named preference entries against in-memory stores: the exact key and the kind of read
 * each integer entry uses, counter arithmetic, text entries, deletion, and how the store is found
 * through the runtime. ReadLog sits between an entry and a real memory store; it notes integer
 * reads and passes the calls on, so a test sees both the value and the way it was asked for.
 */
#include "shell/PrefsKeys.h"

#include "platform/core/Error.h"
#include "platform/scene/Runtime.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace sk;

namespace {
// Records which integer read the helpers use, so the one-argument and defaulted forms are told apart.
class ReadLog : public PreferenceStore {
public:
    std::vector<std::string> reads;
    bool HasKey(const std::string& key) override { return m_inner.HasKey(key); }
    // The two overloads log different text, such as "GetInt(bestScore)" and "GetInt(bestScore,0)".
    // On an empty store both forms give 0, so the value alone could not tell them apart.
    int GetInt(const std::string& key) override {
        reads.push_back("GetInt(" + key + ")");
        return m_inner.GetInt(key);
    }
    int GetInt(const std::string& key, int fallback) override {
        reads.push_back("GetInt(" + key + "," + std::to_string(fallback) + ")");
        return m_inner.GetInt(key, fallback);
    }
    void SetInt(const std::string& key, int value) override { m_inner.SetInt(key, value); }
    std::string GetString(const std::string& key) override { return m_inner.GetString(key); }
    void SetString(const std::string& key, const std::string& value) override {
        m_inner.SetString(key, value);
    }
    void DeleteAll() override { m_inner.DeleteAll(); }

private:
    MemoryPreferenceStore m_inner;
};
} // namespace

TEST(PrefsKeys, KeysAndReadForms) {
    struct Case {
        IntPref pref;
        const char* expectedRead;
    };
    const Case cases[] = {
        {PrefsKeys::isPrivacyPolicy, "GetInt(isPrivacyPolicy)"},
        {PrefsKeys::bestScore, "GetInt(bestScore,0)"},
        {PrefsKeys::Total_money, "GetInt(Total_money)"},
        {PrefsKeys::Total_gem, "GetInt(Total_gem)"},
        {PrefsKeys::number, "GetInt(number,0)"},
    };
    for (const Case& c : cases) {
        // A new store for each row means the first get leaves exactly one logged read, which the
        // checks on size and index 0 rely on.
        ReadLog store;
        EXPECT_EQ(c.pref.get(store), 0) << c.pref.key;
        ASSERT_EQ(store.reads.size(), 1u);
        EXPECT_EQ(store.reads[0], c.expectedRead);
        c.pref.set(store, 42);
        EXPECT_EQ(store.GetInt(std::string(c.pref.key)), 42) << "stored under the exact key";
        EXPECT_EQ(c.pref.get(store), 42);
    }
    EXPECT_EQ(PrefsKeys::language_select.key, "language_select");
}

TEST(PrefsKeys, CountersAddFromZeroAndSaturate) {
    MemoryPreferenceStore store;
    EXPECT_FALSE(PrefsKeys::Total_gem.exists(store));
    EXPECT_EQ(PrefsKeys::Total_gem.add(store, 25), 25);
    EXPECT_EQ(PrefsKeys::Total_gem.add(store, 25), 50);
    EXPECT_EQ(store.GetInt("Total_gem"), 50);
    EXPECT_EQ(PrefsKeys::number.add(store, 1), 1);

    // INT_MAX - 1 plus 100 does not fit in an int; the balance must stop at INT_MAX instead of
    // wrapping to a negative number.
    PrefsKeys::Total_money.set(store, INT_MAX - 1);
    EXPECT_EQ(PrefsKeys::Total_money.add(store, 100), INT_MAX);
}

TEST(PrefsKeys, TextAndDeleteAll) {
    MemoryPreferenceStore store;
    EXPECT_EQ(PrefsKeys::language_select.get(store), "");
    PrefsKeys::language_select.set(store, "German");
    PrefsKeys::bestScore.set(store, 150);
    PrefsKeys::isPrivacyPolicy.set(store, PrefsKeys::PrivacyGiven);
    // Written straight to the store, not through PrefsKeys, to show that deleteAll clears foreign
    // entries too.
    store.SetInt("package.own.entry", 3);
    PrefsKeys::deleteAll(store);
    EXPECT_FALSE(PrefsKeys::isPrivacyPolicy.exists(store));
    EXPECT_FALSE(store.HasKey("package.own.entry"));
    EXPECT_EQ(PrefsKeys::bestScore.get(store), 0);
    EXPECT_EQ(PrefsKeys::language_select.get(store), "");
}

TEST(PrefsKeys, StoreComesFromTheRuntime) {
    Runtime rt({.echoLog = false});
    // With no PreferenceStore registered the lookup throws; once one is set, the same object comes
    // back, compared by address.
    EXPECT_THROW(PrefsKeys::store(rt), ConfigurationError);
    auto store = std::make_shared<MemoryPreferenceStore>();
    rt.setService<PreferenceStore>(store);
    EXPECT_EQ(&PrefsKeys::store(rt), store.get());
}
